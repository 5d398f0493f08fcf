// SPDX-License-Identifier: GPL-3.0-or-later
// The product-information dialog (about.h): AboutDlg holds the behaviour of the dialog
// procedure (initialisation, the logo timer, the double-click that starts the orbits,
// painting) and the link procedure of control 210.
#include "main/about/about.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>

#include "help/controlid.h"
#include "main/about/kelmlogo.h"
#include "main/about/logotime.h"
#include "main/about/orbits.h"
#include "main/about/weblaunch.h"
#include "platform/profile.h"

namespace orthovig::about {

namespace {

using vighelpids::SetControlId;

std::atomic<LONG> g_logo_time{0};  // the logo display time; main thread writes

constexpr QRgb kPaleGray = qRgb(204, 204, 204);
constexpr QRgb kDarkGray = qRgb(128, 128, 128);

// Control 210: the maker's address; a click opens it and ends the dialog with 1.
class WebLink : public QLabel {
 public:
  WebLink(const std::string& address, QDialog* dialog)
      : QLabel(dialog), address_(address), dialog_(dialog) {
    SetControlId(this, kWebLink);
    setText(QStringLiteral("<span style=\"color:#0000c0; text-decoration:underline\">%1</span>")
                .arg(QString::fromStdString(address).toHtmlEscaped()));
    setTextFormat(Qt::RichText);
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(QStringLiteral("Opens the page in your web browser"));
  }

 protected:
  void mouseMoveEvent(QMouseEvent* event) override {
    setCursor(Qt::PointingHandCursor);
    QLabel::mouseMoveEvent(event);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) {
      Activate();
      return;
    }
    QLabel::mousePressEvent(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space) {
      Activate();
      return;
    }
    QLabel::keyPressEvent(event);
  }

 private:
  void Activate() {
    LaunchWebPage(address_);
    dialog_->done(1);
  }
  std::string address_;
  QDialog* dialog_;
};

class AboutDlg : public QDialog {
 public:
  AboutDlg(QWidget* parent, const ProductInfo& info) : QDialog(parent) {
    SetControlId(this, kDlgProductInfo);
    setWindowTitle(QString::fromLatin1(kProductInfoTitle));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(kPaleGray));
    setPalette(pal);
    setAutoFillBackground(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 12);
    layout->setSpacing(8);

    auto* logo_area = new QWidget(this);
    logo_area->setMinimumSize(360, 96);
    logo_ = new KelmLogo(logo_area);
    SetControlId(logo_, kLogoControl);
    orbits_ = new Orbits(logo_area);
    SetControlId(orbits_, kOrbitControl);
    layout->addWidget(logo_area, 1);
    logo_area_ = logo_area;

    // Two texts at one place: a grey shadow one pixel down and right, the name over it.
    name_box_ = new QWidget(this);
    SetControlId(name_box_, kProductName);
    auto* name_grid = new QGridLayout(name_box_);
    name_grid->setContentsMargins(6, 2, 6, 2);
    QFont name_font = font();
    name_font.setPointSize(name_font.pointSize() + 8);
    name_font.setBold(true);
    auto* shadow = new QLabel(QStringLiteral("Orthovigil"), name_box_);
    shadow->setFont(name_font);
    shadow->setStyleSheet(QStringLiteral("color: #808080; padding-left: 2px; padding-top: 2px;"));
    auto* name = new QLabel(QStringLiteral("Orthovigil"), name_box_);
    name->setFont(name_font);
    name->setStyleSheet(QStringLiteral("color: #000080; padding-right: 2px; padding-bottom: 2px;"));
    shadow->setAlignment(Qt::AlignCenter);
    name->setAlignment(Qt::AlignCenter);
    name_grid->addWidget(shadow, 0, 0);
    name_grid->addWidget(name, 0, 0);
    layout->addWidget(name_box_, 0, Qt::AlignHCenter);

    auto* version = new QLabel(QString::fromLatin1(kVersionText), this);
    version->setAlignment(Qt::AlignCenter);
    layout->addWidget(version);

    auto* build_row = new QHBoxLayout;
    build_row->addStretch();
    build_row->addWidget(new QLabel(QStringLiteral("Build:"), this));
    build_ = new QLabel(QStringLiteral("9999"), this);
    SetControlId(build_, kBuildNumber);
    build_row->addWidget(build_);
    build_row->addStretch();
    layout->addLayout(build_row);

    link_ = new WebLink(info.web_address, this);
    layout->addWidget(link_, 0, Qt::AlignHCenter);

    auto* line = new QFrame(this);
    SetControlId(line, kSeparator);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    ok_ = new QPushButton(QStringLiteral("&OK"), this);
    SetControlId(ok_, kOkButton);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, [this] { done(1); });
    layout->addWidget(ok_, 0, Qt::AlignHCenter);

    // WM_INITDLG.
    orbits_->hide();
    const LONG time = g_logo_time.load();
    if (time > 0) {
      ok_->hide();
      logo_mode_ = true;
      timer_.setSingleShot(false);
      timer_.setInterval(time);
      connect(&timer_, &QTimer::timeout, this, [this] { LogoTimer(); });
      timer_.start();
    }
    build_->setText(QString::fromStdString(info.build_number));
  }

  ~AboutDlg() override { logo_mode_ = false; }  // WM_DESTROY

  bool LogoMode() const { return logo_mode_; }
  QTimer& Timer() { return timer_; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QDialog::resizeEvent(event);
    PlaceLogo();
  }
  void showEvent(QShowEvent* event) override {
    QDialog::showEvent(event);
    PlaceLogo();
  }

  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && !logo_mode_) {
      orbits_->show();
      orbits_->raise();
      logo_->hide();  // covered: its stars stop
      orbits_->Start();
      logo_mode_ = true;
    }
    QDialog::mouseDoubleClickEvent(event);
  }

  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QRect r = rect();
    p.fillRect(r, QColor(kPaleGray));
    // Raised border of the dialog-frame width, then a one-pixel outline inside it.
    // A raised one-pixel edge: light above and left, dark below and right.
    auto raised = [&p](const QRect& b) {
      p.setPen(QColor(Qt::white));
      p.drawLine(b.topLeft(), b.topRight());
      p.drawLine(b.topLeft(), b.bottomLeft());
      p.setPen(QColor(kDarkGray));
      p.drawLine(b.bottomLeft(), b.bottomRight());
      p.drawLine(b.topRight(), b.bottomRight());
    };
    const int frame = 3;
    for (int i = 0; i < frame; ++i) raised(r.adjusted(i, i, -i - 1, -i - 1));
    p.setPen(QColor(kDarkGray));
    p.drawRect(r.adjusted(frame, frame, -frame - 1, -frame - 1));
    // A raised one-pixel border around the product name: one pixel outside it on the
    // left and bottom, two on the right and top.
    const QRect n = name_box_->geometry();
    raised(QRect(QPoint(n.left() - 1, n.top() - 2), QPoint(n.right() + 2, n.bottom() + 1)));
  }

 private:
  void PlaceLogo() {
    const QRect area = logo_area_->rect();
    logo_->setGeometry(area);
    orbits_->setGeometry(area);
  }

  void LogoTimer() {
    timer_.stop();
    raise();
    g_logo_time = 0;
    done(1);
  }

  KelmLogo* logo_ = nullptr;
  Orbits* orbits_ = nullptr;
  QWidget* logo_area_ = nullptr;
  QWidget* name_box_ = nullptr;
  QLabel* build_ = nullptr;
  WebLink* link_ = nullptr;
  QPushButton* ok_ = nullptr;
  QTimer timer_;            // timer 100: the start-up logo's time
  bool logo_mode_ = false;  // start-up logo, or the orbits have been started
};

}  // namespace

LONG QueryLogoDisplayTime() { return ReadLogoDisplayTime(); }

std::string QueryWebAddress(const char* profileName) {
  const platform::HINI hini = platform::PrfOpenProfile(0, profileName);
  if (hini == 0) return kDefaultWebAddress;
  char buffer[512] = {};
  platform::PrfQueryProfileString(hini, "Orthovigil", kWebAddressKey, kDefaultWebAddress,
                                  buffer, sizeof buffer);
  platform::PrfCloseProfile(hini);
  return buffer[0] != '\0' ? std::string(buffer) : std::string(kDefaultWebAddress);
}

LONG LogoDisplayTime() { return g_logo_time.load(); }
void SetLogoDisplayTime(LONG ms) { g_logo_time = ms; }

int DoLogo(const ProductInfo& info) {
  g_logo_time = QueryLogoDisplayTime();
  if (g_logo_time.load() == 0) return 0;
  AboutDlg dialog(nullptr, info);
  const int result = dialog.exec();
  // A timed logo closed before its time (Esc, the window's close button) has ended too: the
  // About box must not run as a timed logo later.
  if (g_logo_time.load() > 0) g_logo_time = 0;
  return result;
}

int ShowProductInformation(QWidget* owner, const ProductInfo& info) {
  AboutDlg dialog(owner, info);
  // Blocks its owner only: the help window stays usable beside it.
  if (owner != nullptr) dialog.setWindowModality(Qt::WindowModal);
  return dialog.exec();
}

}  // namespace orthovig::about
