// SPDX-License-Identifier: GPL-3.0-or-later
// The product-information dialog, the logo and the orbit display, offscreen. With
// VIG_SCREENSHOT_DIR set, pictures of the About box and of the orbit display are written
// there.
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "help/controlid.h"
#include "main/about/about.h"
#include "main/about/kelmlogo.h"
#include "main/about/logotime.h"
#include "main/about/orbits.h"
#include "platform/profile.h"
#include "platform/qt/controls.h"

using namespace orthovig::about;

namespace {

using platform::Control;

void SetLogoSetting(const char* value) {
  QVERIFY(platform::PrfWriteProfileString(platform::HINI_USERPROFILE, kLogoApplication, kLogoKey,
                                          value));
}

// Runs check on the next dialog to show while the watcher lives: at once inside its show
// event (immediate), or from the event loop right after. A check that fails closes the
// dialog, so a failure never leaves a modal dialog waiting.
class ShowWatcher : public QObject {
 public:
  // Installed on the application, so it sees the events of every object, including dialogs created
  // later.
  explicit ShowWatcher(std::function<void(QDialog*)> check, bool immediate = false)
      : check_(std::move(check)), immediate_(immediate) {
    qApp->installEventFilter(this);
  }
  ~ShowWatcher() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* object, QEvent* event) override {
    auto* d = qobject_cast<QDialog*>(object);
    // check_ is moved out and cleared, so only the first dialog shown is checked; later dialogs,
    // such as the About box after the logo, pass through unchecked.
    if (d != nullptr && event->type() == QEvent::Show && check_) {
      auto check = std::move(check_);
      check_ = nullptr;
      if (immediate_) {
        // Used when the dialog may close before a queued call could run, as with a logo ended by a
        // very short timer.
        check(d);
      } else {
        // With d as the context, the queued check is dropped if the dialog is destroyed first.
        QTimer::singleShot(0, d, [d, check] {
          check(d);
          // A failed QVERIFY only returns from check, so the modal dialog is rejected here to let
          // the test's call return.
          if (QTest::currentTestFailed() && d->isVisible()) d->reject();
        });
      }
    }
    // The event always goes on to the dialog.
    return false;
  }

 private:
  std::function<void(QDialog*)> check_;
  bool immediate_;
};

// b must be at least as large as a; counts the pixels that differ.
int DiffPixels(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

}  // namespace

class TestAbout : public QObject {
  Q_OBJECT

 private slots:
  void missingSettingShowsLogoBriefly() {
    // nullptr removes the key, and a missing key means a logo shown for a brief timed span.
    SetLogoSetting(nullptr);
    ProductInfo info;
    info.build_number = "61";
    bool ok_hidden = false;
    QString build;
    ShowWatcher watcher([&](QDialog* d) {
      // A timed logo has no OK button.
      ok_hidden = !Control<QPushButton>(d, kOkButton)->isVisible();
      build = Control<QLabel>(d, kBuildNumber)->text();
    }, true);
    const auto start = std::chrono::steady_clock::now();
    QCOMPARE(DoLogo(info), 1);  // ended by its 2 ms timer
    QVERIFY(std::chrono::steady_clock::now() - start < std::chrono::seconds(5));
    // A timed logo sets the display time back to 0 once it has ended.
    QCOMPARE(LogoDisplayTime(), 0);
    QVERIFY(ok_hidden);
    QCOMPARE(build, QStringLiteral("61"));
  }

  void zeroShowsNoLogo() {
    SetLogoSetting("0");
    bool shown = false;
    ShowWatcher watcher([&](QDialog*) { shown = true; }, true);
    // A zero setting returns 0 without showing any dialog.
    QCOMPARE(DoLogo(ProductInfo{}), 0);
    QVERIFY(!shown);
    SetLogoSetting(nullptr);
  }

  void negativeWaitsForOk() {
    SetLogoSetting("-1");
    bool ok_visible = false;
    ShowWatcher watcher([&](QDialog* d) {
      auto* ok = Control<QPushButton>(d, kOkButton);
      // An indefinite logo is ended only through its OK button.
      ok_visible = ok->isVisible();
      // Double-clicking an indefinite logo starts the orbits (it is not timed).
      QTest::mouseDClick(d, Qt::LeftButton, {}, QPoint(5, d->height() - 5));
      QVERIFY(Control<Orbits>(d, kOrbitControl)->isVisible());
      // Clicking OK closes the logo with result 1.
      QTest::mouseClick(ok, Qt::LeftButton);
    });
    QCOMPARE(DoLogo(ProductInfo{}), 1);
    QVERIFY(ok_visible);
    QCOMPARE(LogoDisplayTime(), -1);  // stays: the About box then shows OK, no timer
    SetLogoSetting(nullptr);
  }

  void timedLogoIgnoresDoubleClick() {
    SetLogoSetting("400");
    bool orbits_hidden = false;
    ShowWatcher watcher([&](QDialog* d) {
      // On a timed logo the same double-click near the bottom-left corner leaves the orbit display
      // hidden.
      QTest::mouseDClick(d, Qt::LeftButton, {}, QPoint(5, d->height() - 5));
      orbits_hidden = !Control<Orbits>(d, kOrbitControl)->isVisible();
    });
    QCOMPARE(DoLogo(ProductInfo{}), 1);
    QVERIFY(orbits_hidden);
    QCOMPARE(LogoDisplayTime(), 0);
    SetLogoSetting(nullptr);
  }

  void timedLogoClosedEarlyHasEnded() {
    SetLogoSetting("60000");
    // Escape ends a one-minute logo long before its timer does.
    ShowWatcher watcher([](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
    DoLogo(ProductInfo{});
    // Closed early, the display time is still 0, as after a timer ending.
    QCOMPARE(LogoDisplayTime(), 0);
    SetLogoSetting(nullptr);
  }

  void aboutBoxOrbitsStartOnce() {
    // Set directly, so the About box opens without touching the profile.
    SetLogoDisplayTime(0);
    ProductInfo info;
    info.build_number = "123";
    int map_after_second = 0;
    bool running = false;
    long rows = 0;
    ShowWatcher watcher([&](QDialog* d) {
      QCOMPARE(d->windowTitle(), QStringLiteral("Product Information"));
      QVERIFY(Control<QPushButton>(d, kOkButton)->isVisible());
      auto* orbits = Control<Orbits>(d, kOrbitControl);
      // The orbit display starts hidden until the dialog is double-clicked.
      QVERIFY(!orbits->isVisible());
      QTest::mouseDClick(d, Qt::LeftButton, {}, QPoint(5, d->height() - 5));
      QVERIFY(orbits->isVisible());
      QTRY_VERIFY(orbits->RowsDrawn() > 3);
      // A second double-click on the dialog does not restart it.
      QTest::mouseDClick(d, Qt::LeftButton, {}, QPoint(5, d->height() - 5));
      // Double-clicking the dialog, unlike double-clicking the orbit widget itself, neither
      // restarts nor changes the map.
      map_after_second = orbits->Map();
      running = orbits->Running();
      rows = orbits->RowsDrawn();
      if (qEnvironmentVariableIsSet("VIG_SCREENSHOT_DIR")) {
        // For the picture, waits for more than two passes of rows, up to 60 s.
        QTRY_VERIFY_WITH_TIMEOUT(orbits->RowsDrawn() > orbits->height() * 2, 60000);
        QTest::qWait(100);
        d->grab().save(qEnvironmentVariable("VIG_SCREENSHOT_DIR") + "/orbits.png");
      }
      // Accepting gives the result 1 that ShowProductInformation returns.
      d->accept();
    });
    QCOMPARE(ShowProductInformation(nullptr, info), 1);
    QCOMPARE(map_after_second, kOrbitFirstMap);
    QVERIFY(running);
    QVERIFY(rows > 3);
  }

  void linkWithoutBrowserOnlyCloses() {
    const QByteArray path = qgetenv("PATH");
    // With no program findable on PATH, no browser can start, and the click must still close the
    // dialog.
    qputenv("PATH", "/nonexistent");
    ShowWatcher watcher([](QDialog* d) {
      QLabel* link = Control<QLabel>(d, kWebLink);
      QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
      QTest::mouseClick(link, Qt::LeftButton);
    });
    QCOMPARE(ShowProductInformation(nullptr, ProductInfo{}), 1);
    qputenv("PATH", path);
  }

  void linkOpensAddress() {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("args"));
    const QString opener = dir.filePath(QStringLiteral("xdg-open"));
    {
      std::ofstream f(opener.toStdString());
      // The opener writes to a temporary name and then moves it, so the file only appears with its
      // full contents; mv is given by full path because PATH will hold only this folder.
      f << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << out.toStdString() << ".tmp'\n/bin/mv '"
        << out.toStdString() << ".tmp' '" << out.toStdString() << "'\n";
    }
    ::chmod(opener.toLocal8Bit().constData(), 0755);
    const QByteArray path = qgetenv("PATH");
    // The fake xdg-open is then the only program on PATH.
    qputenv("PATH", dir.path().toLocal8Bit());
    ProductInfo info;
    info.web_address = "https://orthovigil.example.org/about";
    ShowWatcher watcher([](QDialog* d) { QTest::mouseClick(Control<QLabel>(d, kWebLink), Qt::LeftButton); });
    QCOMPARE(ShowProductInformation(nullptr, info), 1);
    qputenv("PATH", path);
    // The opener runs detached, so its file may appear only after the dialog has returned.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 20000);
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("https://orthovigil.example.org/about\n"));
  }

  void webAddressSetting() {
    const platform::HINI hini = platform::PrfOpenProfile(0, "about_test.ini");
    // Removing the key makes the query fall back to the default address.
    QVERIFY(platform::PrfWriteProfileString(hini, "Orthovigil", kWebAddressKey, nullptr));
    QCOMPARE(QueryWebAddress("about_test.ini"), std::string(kDefaultWebAddress));
    QVERIFY(platform::PrfWriteProfileString(hini, "Orthovigil", kWebAddressKey,
                                            "https://maker.example.net/"));
    // Closed before the query, which opens the profile again by its name.
    platform::PrfCloseProfile(hini);
    QCOMPARE(QueryWebAddress("about_test.ini"), std::string("https://maker.example.net/"));
  }

  void starXorTwiceLeavesImage() {
    QImage image(200, 100, QImage::Format_RGB32);
    KelmLogo::RenderLogo(image, QColor(204, 204, 204));
    const QImage before = image.copy();
    // Each detail level is drawn twice: the first draw must change more than 20 pixels, and the
    // second must restore the image exactly.
    for (int detail : {1, 2}) {
      KelmLogo::DrawStarXor(image, QPoint(100, 50), detail);
      QVERIFY(DiffPixels(image, before) > 20);  // the star shows
      KelmLogo::DrawStarXor(image, QPoint(100, 50), detail);
      QCOMPARE(image, before);
    }
    // Near the edge, partly outside: still restored.
    KelmLogo::DrawStarXor(image, QPoint(1, 98), 1);
    KelmLogo::DrawStarXor(image, QPoint(1, 98), 1);
    QCOMPARE(image, before);
  }

  void logoScalesAndAnimates() {
    KelmLogo logo;
    logo.resize(320, 90);
    logo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&logo));
    QVERIFY(logo.Animating());
    auto inked = [](const QImage& img, int x0, int x1) {
      int n = 0;
      // The top-left pixel is taken as the background colour.
      const QRgb bg = img.pixel(0, 0);
      for (int y = 0; y < img.height(); ++y)
        for (int x = x0; x < x1; ++x) n += img.pixel(x, y) != bg;
      return n;
    };
    QImage small = logo.grab().toImage();
    QVERIFY(inked(small, 0, 130) > 200);    // "2Kelm"
    QVERIFY(inked(small, 140, 320) > 200);  // "Software"
    logo.resize(640, 180);
    QImage big = logo.grab().toImage();
    QCOMPARE(big.size(), QSize(640, 180));
    // Doubling both sides roughly quadruples the area, so more than three times the ink shows the
    // text scaled with the widget.
    QVERIFY(inked(big, 0, 260) > 3 * inked(small, 0, 130));
    // Each tick erases the last star and draws the next: the logo itself stays.
    QImage clean(logo.size(), QImage::Format_RGB32);
    KelmLogo::RenderLogo(clean, logo.palette().color(QPalette::Window));
    logo.Tick();
    logo.Tick();
    // After two ticks, only the current star should differ from a clean rendering.
    QVERIFY(DiffPixels(logo.Image(), clean) > 0);
    QVERIFY(DiffPixels(logo.Image(), clean) < 400);  // one small star only
    if (qEnvironmentVariableIsSet("VIG_SCREENSHOT_DIR")) {
      logo.Image().save(qEnvironmentVariable("VIG_SCREENSHOT_DIR") + "/logo.png");
    }
  }

  void orbitsDrawAndEndCleanly() {
    // Heap-allocated so that deleting it, which ends its drawing thread, is part of the test.
    auto* orbits = new Orbits;
    orbits->resize(160, 120);
    orbits->show();
    QVERIFY(QTest::qWaitForWindowExposed(orbits));
    QVERIFY(orbits->Start());
    QVERIFY(orbits->Start());  // once only
    // More than 130 rows on a 120-row widget means at least one full pass.
    QTRY_VERIFY(orbits->RowsDrawn() > 130);  // a full pass
    QCOMPARE(orbits->Picture().size(), QSize(160, 120));
    // The rows drawn reach the picture through the GUI thread's queue: poll for them.
    const auto lit = [orbits] {
      const QImage picture = orbits->Picture();
      int n = 0;
      for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) n += picture.pixel(x, y) != qRgb(0, 0, 0);
      return n;
    };
    QTRY_VERIFY(lit() > 100);
    // A double-click changes the map and starts over from row 0 on a cleared picture.
    QTest::mouseDClick(orbits, Qt::LeftButton);
    // A double-click on the widget itself moves on to the next map.
    QCOMPARE(orbits->Map(), 1);
    const long before = orbits->RowsDrawn();
    QTRY_VERIFY(orbits->RowsDrawn() > before + 5);
    // A new size clears and goes on.
    orbits->resize(90, 60);
    QTRY_COMPARE(orbits->Picture().size(), QSize(90, 60));
    delete orbits;  // ends the thread and waits for it
  }

  void screenshotAboutBox() {
    if (!qEnvironmentVariableIsSet("VIG_SCREENSHOT_DIR")) QSKIP("no screenshot folder given");
    SetLogoDisplayTime(0);
    ProductInfo info;
    info.build_number = "61";
    ShowWatcher watcher([](QDialog* d) {
      // The check runs from the event loop, not inside the show event, so the wait lets the stars
      // animate before the grab.
      QTest::qWait(400);  // a few stars
      d->grab().save(qEnvironmentVariable("VIG_SCREENSHOT_DIR") + "/about.png");
      d->accept();
    });
    ShowProductInformation(nullptr, info);
  }
};

// Creates the application and runs the slots in the order they are declared; most tests remove the
// logo setting at their end so the next test starts from a missing key.
QTEST_MAIN(TestAbout)
#include "test_about.moc"
