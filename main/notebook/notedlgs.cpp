// SPDX-License-Identifier: GPL-3.0-or-later
// The settings pages (see notedlgs.h): their controls, how each fills them from the settings,
// reacts while the user works, and stores them when the notebook asks.
#include "main/notebook/notedlgs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstring>

#include "main/notebook/controls.h"
#include "main/notebook/strings.h"
#include "main/sound/sound.h"
#include "platform/codepage.h"

namespace orthovig::notebook {

// ---- text and small helpers -------------------------------------------------------------

QString NotInCodePageMessage(USHORT codePage) {
  // Builds the text shown when a typed string cannot be converted into the settings' code page;
  // both list pages and the abbreviations page show it when ToCp yields no value. With code page
  // 850 the text ends "code page 850 does not have."
  return QStringLiteral("The text holds a character that code page %1 does not have.")
      .arg(codePage);
}

// Runs a message box and returns the standard button that closed it. Only the abbreviations page's
// replace question looks at the result; every other caller ignores it.
QMessageBox::StandardButton ShowMessage(QWidget* parent, const QString& title,
                                        const QString& text,
                                        QMessageBox::StandardButtons buttons) {
  QMessageBox box(QMessageBox::NoIcon, title, text, buttons, parent);
  box.setObjectName(QStringLiteral("notebookMessage"));
  // Plain text, so a file name or list entry holding '<' or '&' is shown as typed and never read
  // as rich text.
  box.setTextFormat(Qt::PlainText);
  // With a parent, the box blocks only that window and its owner chain. Without one it keeps the
  // default modality.
  if (parent != nullptr) box.setWindowModality(Qt::WindowModal);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

namespace {

// Widgets made with their control id.
template <typename T, typename... Args>
T* Make(int id, Args&&... args) {
  // Builds the widget from the forwarded arguments and then tags it. An id of 0 leaves it without
  // a "controlId" property, so the F1 handler and LoadBubbleHelp pass over it.
  T* widget = new T(std::forward<Args>(args)...);
  if (id != 0) SetControlId(widget, id);
  return widget;
}

QCheckBox* CheckBox(int id, const char* text, ULONG state) {
  auto* box = Make<QCheckBox>(id, UiText(text));
  // Settings flags are ULONG, but only the low 16 bits count: 0x00010000 shows unchecked and
  // 0x00000001 checked. Every flag-backed control of the pages reads its flag this way.
  box->setChecked((state & 0xFFFF) != 0);
  return box;
}

// A number entry field: decimal digits only, at most maxLength of them.
QLineEdit* NumberEdit(int id, int maxLength, ULONG value) {
  auto* edit = Make<QLineEdit>(id);
  edit->setMaxLength(maxLength);
  // One validator pattern for every number field. It allows only digits and also the empty string,
  // so whether a value is in range (or empty) is decided later by CheckNumberField, at OK and when
  // storing.
  static const QRegularExpression digits(QStringLiteral("[0-9]*"));
  edit->setValidator(new QRegularExpressionValidator(digits, edit));
  edit->setText(QString::number(value));
  // The field is as wide as maxLength + 2 zeros plus 12 pixels. For a two-digit field that is the
  // width of "0000" plus 12.
  const int width = edit->fontMetrics().horizontalAdvance(QString(maxLength + 2, QLatin1Char('0')));
  edit->setMaximumWidth(width + 12);
  return edit;
}

// A numeric spin button whose entry cannot be typed into: the arrows and the Up, Down,
// PageUp and PageDown keys change it.
class ReadOnlySpin : public QSpinBox {
 public:
  // With a read-only editor the value changes only through the arrows and keys, so it always stays
  // inside the range given to setRange.
  ReadOnlySpin() { lineEdit()->setReadOnly(true); }
};

// QSpinBox::setValue clamps into the range. A stored usMinLetters of 9 with range 2..5 shows 5,
// and StorePage then writes 5.
QSpinBox* SpinButton(int id, int min, int max, int value) {
  auto* spin = Make<ReadOnlySpin>(id);
  spin->setRange(min, max);
  spin->setValue(value);
  return spin;
}

// The beep types of 1905, by index.
class BeepTypeSpin : public QSpinBox {
 public:
  // Index 0 is Custom, 1 Warning and 2 Note. Wrapping turns Up on Note into Custom, and Down on
  // Custom into Note.
  BeepTypeSpin() {
    setRange(0, 2);
    setWrapping(true);
    lineEdit()->setReadOnly(true);
  }

 protected:
  // Out-of-range values are shown as "Custom", matching the constructor's fallback for a stored
  // usBeepType above 2.
  QString textFromValue(int value) const override {
    static const char* const kTypes[] = {"Custom", "Warning", "Note"};
    return QString::fromLatin1(kTypes[value < 0 || value > 2 ? 0 : value]);
  }
  // Text that matches none of the three names is read as Custom (0).
  int valueFromText(const QString& text) const override {
    for (int i = 0; i <= 2; ++i) {
      if (textFromValue(i) == text) return i;
    }
    return 0;
  }
  // Only the exact three names are Acceptable; anything else is Invalid, never Intermediate. The
  // cursor position argument is unused.
  QValidator::State validate(QString& text, int&) const override {
    for (int i = 0; i <= 2; ++i) {
      if (textFromValue(i) == text) return QValidator::Acceptable;
    }
    return QValidator::Invalid;
  }
};

// The custom frequency, duration and pause fields are enabled only while the beep-type spin holds
// this index. TypeChanged and UseMMPMClicked both compare against it.
constexpr int kBeepCustomIndex = 0;  // usBeepType Custom: the five fields are used

// Yields exactly 1 or 0, which is what every flag of the settings record receives on storing.
ULONG Checked(const QAbstractButton* button) { return button->isChecked() ? 1 : 0; }

QString EditText(const QLineEdit* edit) { return edit->text(); }

// toStdString yields UTF-8. For the digit-only number fields this gives the same bytes as ASCII,
// and those bytes are what CheckNumberField parses.
std::string Latin(const QString& text) { return text.toStdString(); }

}  // namespace

// ---- the page protocol -------------------------------------------------------------------------

NotebookPage::NotebookPage(int row, NotebookShared& shared, QWidget* parent)
    : QWidget(parent),
      shared_(shared),
      settings_(shared.settings),
      codePage_(shared.context.codePage),
      row_(row) {
  // The page carries its dialog id from the page table. The notebook's F1 handler walks up from
  // the focused widget, so any child without its own id gets this page's help panel.
  SetControlId(this, static_cast<int>(kPageTable[row].idDlg));
  // The object name is "page" plus the row number, e.g. "page3" for row 3.
  setObjectName(QStringLiteral("page%1").arg(row));
}

NotebookPage::~NotebookPage() {
  // Deregisters only a page that LoadBubbleHelp registered, and only while the callback is set.
  // Measuring copies made with the callbacks cleared never register.
  if (registered_ && shared_.context.deregisterBubbleHelp) {
    shared_.context.deregisterBubbleHelp(this);
  }
}

// Each page constructor calls this after building its children, because findChildren sees only
// widgets that already exist. With a registration callback, bubble help takes over from here.
// Without one, each widget that carries a control id with a NotebookString text gets that text as
// its tool tip.
void NotebookPage::LoadBubbleHelp() {
  if (shared_.context.registerBubbleHelp) {
    shared_.context.registerBubbleHelp(this);
    registered_ = true;
    return;
  }
  const auto setTip = [](QWidget* widget) {
    const QVariant id = widget->property("controlId");
    if (!id.isValid()) return;
    if (const char* text = NotebookString(id.toInt())) {
      widget->setToolTip(QString::fromLatin1(text));
    }
  };
  setTip(this);
  for (QWidget* child : findChildren<QWidget*>()) setTip(child);
}

// The notebook's OK invokes this queued on each loaded page. The page stores its values, then
// queues PageSaved back. The notebook counts those answers and accepts once the count reaches its
// number of loaded pages.
void NotebookPage::SavePage(QObject* notebook) {
  StorePage();
  QMetaObject::invokeMethod(notebook, "PageSaved", Qt::QueuedConnection);
}

// Return, Enter and Escape are accepted here and so stop at the page. Otherwise they would reach
// the dialog, where Return presses the default OK button and Escape cancels.
void NotebookPage::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      event->accept();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

// Returns null when CheckNumberField yields a value. Otherwise it fills message from
// NumberFieldMessage and returns the edit, so the notebook can turn to this page and put the focus
// in that field.
QWidget* NotebookPage::RefusedNumber(QLineEdit* edit, const NumberField& field,
                                     QString* message) {
  if (CheckNumberField(field, Latin(EditText(edit)))) return nullptr;
  *message = QString::fromStdString(NumberFieldMessage(field));
  return edit;
}

// Chooses the page class from the row's pfnDlgProc. Tab-only rows (kNone) get null:
// LoadAndAssociate reports that as a load error, and TallestPageHeight skips the row.
NotebookPage* CreatePage(int row, NotebookShared& shared, QWidget* parent) {
  switch (kPageTable[row].pfnDlgProc) {
    case PageProc::kMisspell:
      return new MisspellDlgProc(row, shared, parent);
    case PageProc::kMMPM:
      return new MMPMDlgProc(row, shared, parent);
    case PageProc::kExclude:
      return new ExcludeDlgProc(row, shared, parent);
    case PageProc::kInclude:
      return new IncludeDlgProc(row, shared, parent);
    case PageProc::kMisc:
      return new MiscDlgProc(row, shared, parent);
    case PageProc::kHotKey:
      return new HotKeyDlgProc(row, shared, parent);
    case PageProc::kAbbrev:
      return new AbbrevDlgProc(row, shared, parent);
    case PageProc::kNone:
      break;
  }
  return nullptr;
}

// ---- "Mi~sspelled" ----------------------------------------------------------------------------

MisspellDlgProc::MisspellDlgProc(int row, NotebookShared& shared, QWidget* parent)
    : NotebookPage(row, shared, parent) {
  // Each control starts from the stored record; nothing is written back until StorePage.
  const SettingsRecord& r = settings_.Record;
  auto* group = new QGroupBox(QStringLiteral("When Word is Misspelled"));
  popupMin_ = CheckBox(IDC_POPUPMIN, "P~opup even if minimized", r.fPopupIfMinimized);
  popupKey_ = Make<QRadioButton>(IDC_POPUPKEY, UiText("~Popup window until next keystroke"));
  floatFor_ = Make<QRadioButton>(IDC_FLOATFOR, UiText("~Float window for"));
  // Two digits at most, so the field can hold 0 to 99; CheckNumberField decides which of those are
  // acceptable.
  floatSeconds_ = NumberEdit(IDC_FLOATSECS, 2, r.usFloatSeconds);
  alwaysFloat_ = Make<QRadioButton>(IDC_ALWAYSFLOAT, UiText("~Always float window"));
  cycleColor_ = CheckBox(IDC_CYCLECOLOR, "Change background color", r.fCycleColor);
  auto* radios = new QButtonGroup(this);
  radios->addButton(popupKey_);
  radios->addButton(floatFor_);
  radios->addButton(alwaysFloat_);
  // The three options are stored as separate flags. In the exclusive group the last one checked
  // wins: with fFloatForSeconds and fAlwaysFloat both 1, "Always float" ends up checked.
  popupKey_->setChecked((r.fPopupUntilKey & 0xFFFF) != 0);
  floatFor_->setChecked((r.fFloatForSeconds & 0xFFFF) != 0);
  alwaysFloat_->setChecked((r.fAlwaysFloat & 0xFFFF) != 0);
  // When no flag is set the first option is chosen. As a result StorePage always writes exactly
  // one of the three flags as 1.
  if (radios->checkedButton() == nullptr) popupKey_->setChecked(true);  // one is always on

  auto* floatRow = new QHBoxLayout;
  floatRow->addWidget(floatFor_);
  floatRow->addWidget(floatSeconds_);
  floatRow->addWidget(new QLabel(QStringLiteral("seconds")));
  floatRow->addStretch();
  auto* layout = new QVBoxLayout(group);
  layout->addWidget(popupMin_);
  layout->addSpacing(6);
  layout->addWidget(popupKey_);
  layout->addLayout(floatRow);
  layout->addWidget(alwaysFloat_);
  layout->addSpacing(6);
  layout->addWidget(cycleColor_);
  auto* page = new QVBoxLayout(this);
  page->addWidget(group);
  page->addStretch();
  LoadBubbleHelp();
}

// Called by the notebook's OK before anything is stored. A refused field blocks OK only while
// "Float window for" is checked.
QWidget* MisspellDlgProc::Refusal(QString* message) {
  // The seconds count only with their option on; else a bad field keeps the stored value.
  if (!floatFor_->isChecked()) return nullptr;
  return RefusedNumber(floatSeconds_, kFloatSecondsField, message);
}

void MisspellDlgProc::StorePage() {
  SettingsRecord& r = settings_.Record;
  r.fPopupIfMinimized = Checked(popupMin_);
  r.fPopupUntilKey = Checked(popupKey_);
  r.fFloatForSeconds = Checked(floatFor_);
  r.fAlwaysFloat = Checked(alwaysFloat_);
  r.fCycleColor = Checked(cycleColor_);
  // value_or keeps the stored seconds whenever the text is refused. That can only happen with the
  // option off, because OK asks Refusal first.
  r.usFloatSeconds = CheckNumberField(kFloatSecondsField, Latin(EditText(floatSeconds_)))
                         .value_or(r.usFloatSeconds);
}

// ---- "Mis~c" ------------------------------------------------------------------------------------

MiscDlgProc::MiscDlgProc(int row, NotebookShared& shared, QWidget* parent)
    : NotebookPage(row, shared, parent) {
  const SettingsRecord& r = settings_.Record;
  // Stored values outside 2..5 are clamped by the spin, and the clamped value is stored on OK.
  minLetters_ = SpinButton(IDC_MINLETTERS, 2, 5, r.usMinLetters);
  resetWord_ = CheckBox(IDC_RESETWORD, "~Reset word after", r.fResetWord);
  resetSeconds_ = NumberEdit(IDC_RESETSECS, 2, r.usResetSeconds);
  resetClick_ = CheckBox(IDC_RESETCLICK, "Small click on reset", r.fResetClick);
  destructive_ = CheckBox(IDC_DESTRUCTIVEBS, "~Destructive backspace", r.fDestructiveBackspace);
  vulgarity_ = CheckBox(IDC_VULGARITY, "~Vulgarity warning", r.fVulgarityWarning);
  startMin_ = CheckBox(IDC_STARTMIN, "~Start minimized", r.fStartMinimized);
  startDisabled_ = CheckBox(IDC_STARTDISABLED, "Start with spell checking off", r.fStartDisabled);
  apostrophe_ = CheckBox(IDC_APOSTROPHE, "Apostrophe is part of word", r.fApostrophe);
  fastBackspace_ = CheckBox(IDC_FASTBS, "Fast backspace on replace", r.fFastBackspace);
  // Stored values outside 25..100 are clamped the same way.
  maxMatches_ = SpinButton(IDC_MAXMATCHES, 25, 100, r.usMaxMatches);

  auto* grid = new QGridLayout(this);
  auto* lettersRow = new QHBoxLayout;
  lettersRow->addWidget(minLetters_);
  lettersRow->addWidget(new QLabel(QStringLiteral("Letters is a word")));
  lettersRow->addStretch();
  grid->addLayout(lettersRow, 0, 0, 1, 2);
  auto* resetRow = new QHBoxLayout;
  resetRow->addWidget(resetWord_);
  resetRow->addWidget(resetSeconds_);
  resetRow->addWidget(new QLabel(QStringLiteral("seconds")));
  resetRow->addStretch();
  grid->addLayout(resetRow, 1, 0, 1, 2);
  grid->addWidget(resetClick_, 2, 0, 1, 2);
  grid->addWidget(destructive_, 3, 0);
  grid->addWidget(vulgarity_, 3, 1);
  grid->addWidget(startMin_, 4, 0);
  grid->addWidget(startDisabled_, 4, 1);
  grid->addWidget(apostrophe_, 5, 0);
  grid->addWidget(fastBackspace_, 5, 1);
  auto* matchRow = new QHBoxLayout;
  matchRow->addWidget(new QLabel(QStringLiteral("Match returns a max of")));
  matchRow->addWidget(maxMatches_);
  matchRow->addWidget(new QLabel(QStringLiteral("words")));
  matchRow->addStretch();
  grid->addLayout(matchRow, 6, 0, 1, 2);
  // An empty stretching row below the last one keeps the controls packed at the top.
  grid->setRowStretch(7, 1);
  LoadBubbleHelp();
}

// Same rule as the misspelled-word page: the seconds field is checked only while "Reset word
// after" is on.
QWidget* MiscDlgProc::Refusal(QString* message) {
  // As on the misspelled-word page: the seconds count only with their option on.
  if (!resetWord_->isChecked()) return nullptr;
  return RefusedNumber(resetSeconds_, kResetSecondsField, message);
}

void MiscDlgProc::StorePage() {
  SettingsRecord& r = settings_.Record;
  // The cast cannot lose anything, since the read-only spin keeps its value within 2..5.
  r.usMinLetters = static_cast<USHORT>(minLetters_->value());
  r.fResetWord = Checked(resetWord_);
  // Keeps the stored seconds when the field is refused, which happens only with "Reset word after"
  // unchecked.
  r.usResetSeconds = CheckNumberField(kResetSecondsField, Latin(EditText(resetSeconds_)))
                         .value_or(r.usResetSeconds);
  r.fResetClick = Checked(resetClick_);
  r.fDestructiveBackspace = Checked(destructive_);
  r.fVulgarityWarning = Checked(vulgarity_);
  r.fStartMinimized = Checked(startMin_);
  r.fStartDisabled = Checked(startDisabled_);
  r.fApostrophe = Checked(apostrophe_);
  r.fFastBackspace = Checked(fastBackspace_);
  r.usMaxMatches = static_cast<USHORT>(maxMatches_->value());
}

// ---- "~Beep/Wav" ------------------------------------------------------------------------------

MMPMDlgProc::MMPMDlgProc(int row, NotebookShared& shared, QWidget* parent)
    : NotebookPage(row, shared, parent),
      checksWav_(WavCheckSupported(kSystemVersionMajor, kSystemVersionMinor)) {
  const SettingsRecord& r = settings_.Record;
  useMMPM_ = CheckBox(IDC_USEMMPM, "~Use WAV files if the sound system is available", r.fUseMMPM);
  // Stored names are fixed-size arrays. strnlen stops at kWavNameSize, so a name without a
  // terminating zero is still read only within its array.
  const char* names[2] = {settings_.WrongWav, settings_.VulgarWav};
  for (int i = 0; i < 2; ++i) {
    wav_[i] = Make<QLineEdit>(i == 0 ? IDC_WRONGWAV : IDC_VULGARWAV);
    // 250 characters is the editor's limit. The limit that matters is in bytes after encoding,
    // which CheckWavField and StorePage test against kWavNameSize.
    wav_[i]->setMaxLength(250);
    wav_[i]->setText(QFile::decodeName(QByteArray(names[i], static_cast<qsizetype>(
                                                                 strnlen(names[i], kWavNameSize)))));
    // The filter sees focus leaving a name field, which is when a changed name gets checked.
    wav_[i]->installEventFilter(this);
    // textEdited fires only for user edits, not for the setText above. The mark is shared with the
    // notebook, which refuses page turns and OK while either name is marked. Nothing is marked
    // when checksWav_ is false.
    connect(wav_[i], &QLineEdit::textEdited, this, [this, i] {
      if (checksWav_ && !destroying_) shared_.wavUnchecked[i] = true;
    });
  }
  beep_ = CheckBox(IDC_BEEP, "Beep", r.fBeep);
  beepType_ = new BeepTypeSpin;
  SetControlId(beepType_, IDC_BEEPTYPE);
  // A stored type above 2 is shown as Custom, and OK would then store 0.
  beepType_->setValue(r.usBeepType <= 2 ? r.usBeepType : 0);
  const std::pair<NumberField, USHORT> fields[] = {
      {kBeep1FreqField, r.usBeep1Freq},   {kBeep1DurationField, r.usBeep1Duration},
      {kBeepPauseField, r.usBeepPause},   {kBeep2FreqField, r.usBeep2Freq},
      {kBeep2DurationField, r.usBeep2Duration}};
  for (const auto& [field, value] : fields) {
    // The digit limit is the decimal length of the field's maximum: a maximum of 4000 allows 4
    // digits.
    const int digits = static_cast<int>(std::to_string(field.max).size());
    // custom_ keeps each edit with its field rule, in the order first frequency, first duration,
    // pause, second frequency, second duration. StorePage's targets array depends on that order.
    custom_.emplace_back(NumberEdit(field.id, digits, value), field);
  }

  // Layout: the sound system and WAVs on the left, the speaker on the right.
  auto* mmpm = new QGroupBox(QStringLiteral("Sound system (PulseAudio or ALSA)"));
  (new QVBoxLayout(mmpm))->addWidget(useMMPM_);
  auto* wavs = new QGroupBox(QStringLiteral("WAVs"));
  auto* wavForm = new QFormLayout(wavs);
  auto* wrongLabel = new QLabel(QStringLiteral("Incorrect word:"));
  wrongLabel->setBuddy(wav_[0]);
  auto* vulgarLabel = new QLabel(QStringLiteral("Vulgar word:"));
  vulgarLabel->setBuddy(wav_[1]);
  wavForm->addRow(wrongLabel, wav_[0]);
  wavForm->addRow(vulgarLabel, wav_[1]);
  auto* speaker = new QGroupBox(QStringLiteral("Speaker"));
  auto* grid = new QGridLayout(speaker);
  grid->addWidget(beep_, 0, 0);
  grid->addWidget(beepType_, 0, 1, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Frequency")), 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Duration")), 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("1st Beep")), 2, 0);
  grid->addWidget(custom_[0].first, 2, 1);
  grid->addWidget(custom_[1].first, 2, 2);
  grid->addWidget(new QLabel(QStringLiteral("Pause")), 3, 0);
  // The pause has only a duration, so it sits in the Duration column and leaves the Frequency cell
  // empty.
  grid->addWidget(custom_[2].first, 3, 2);
  grid->addWidget(new QLabel(QStringLiteral("2nd Beep")), 4, 0);
  grid->addWidget(custom_[3].first, 4, 1);
  grid->addWidget(custom_[4].first, 4, 2);
  grid->setRowStretch(5, 1);
  auto* left = new QVBoxLayout;
  left->addWidget(mmpm);
  left->addWidget(wavs);
  left->addStretch();
  auto* page = new QHBoxLayout(this);
  page->addLayout(left, 3);
  page->addWidget(speaker, 2);
  // Tab order as the fields are read: MMPM, the names, the speaker.
  setTabOrder(useMMPM_, wav_[0]);
  setTabOrder(wav_[0], wav_[1]);
  setTabOrder(wav_[1], beep_);
  setTabOrder(beep_, beepType_);
  setTabOrder(beepType_, custom_[0].first);
  setTabOrder(custom_[0].first, custom_[1].first);
  setTabOrder(custom_[1].first, custom_[2].first);
  setTabOrder(custom_[2].first, custom_[3].first);
  setTabOrder(custom_[3].first, custom_[4].first);

  // Only the Custom type uses the five numbers; for Warning and Note they are shown but disabled.
  if (beepType_->value() != kBeepCustomIndex) EnableCustomFields(false);
  // A freshly built page has no name waiting for a check, whatever earlier instances had marked.
  shared_.wavUnchecked[0] = shared_.wavUnchecked[1] = false;
  LoadBubbleHelp();
  // The two groups exclude each other. WAV use disables the speaker controls, and Beep disables
  // the WAV controls. The same rules are applied again on each click.
  if (useMMPM_->isChecked()) EnableBeepControls(false);
  if (beep_->isChecked()) EnableWavControls(false);
  // clicked fires only on user action, so the initial setChecked calls above do not run these
  // handlers.
  connect(useMMPM_, &QCheckBox::clicked, this, &MMPMDlgProc::UseMMPMClicked);
  connect(beep_, &QCheckBox::clicked, this, &MMPMDlgProc::BeepClicked);
  // Connected after the initial setValue, so building the page does not trigger TypeChanged.
  connect(beepType_, &QSpinBox::valueChanged, this, &MMPMDlgProc::TypeChanged);
}

// Set first thing in the destructor. Children are destroyed after this body, and the focus-out
// events and edits they cause must not mark names or schedule checks on a page being torn down.
MMPMDlgProc::~MMPMDlgProc() { destroying_ = true; }

void MMPMDlgProc::EnableCustomFields(bool enable) {
  for (auto& [edit, field] : custom_) edit->setEnabled(enable);
}

void MMPMDlgProc::EnableBeepControls(bool enable) {
  beep_->setEnabled(enable);
  beepType_->setEnabled(enable);
  EnableCustomFields(enable);
}

void MMPMDlgProc::EnableWavControls(bool enable) {
  useMMPM_->setEnabled(enable);
  wav_[0]->setEnabled(enable);
  wav_[1]->setEnabled(enable);
}

// Unchecking WAV use enables the beep controls. The five custom fields follow only when the type
// is Custom, so a Warning or Note type keeps them disabled.
void MMPMDlgProc::UseMMPMClicked() {
  const bool enable = !useMMPM_->isChecked();
  beep_->setEnabled(enable);
  beepType_->setEnabled(enable);
  if (beepType_->value() == kBeepCustomIndex) EnableCustomFields(enable);
}

// Checking Beep disables the WAV option and both name fields.
void MMPMDlgProc::BeepClicked() { EnableWavControls(!beep_->isChecked()); }

// Custom enables the five fields; Warning and Note disable them.
void MMPMDlgProc::TypeChanged() { EnableCustomFields(beepType_->value() == kBeepCustomIndex); }

// When focus leaves a changed name field, a check is scheduled on a zero timer, so it runs after
// the focus change has finished. pendingCheck_ prevents a second schedule. CheckWavField clears
// it, so if the notebook checks first, the timer finds nothing to do.
bool MMPMDlgProc::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut && !destroying_) {
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    // A message box or menu taking the focus is no leaving of the field.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
      for (int i = 0; i < 2; ++i) {
        // A name whose check failed is not checked again until it changes (one box; a
        // click on a tab then only beeps).
        const bool failedBefore =
            !failedName_[i].isNull() && failedName_[i] == wav_[i]->text();
        // The name must be marked as changed, not already scheduled, and not the same text that
        // failed last time.
        if (watched == wav_[i] && shared_.wavUnchecked[i] && !pendingCheck_[i] && !failedBefore) {
          pendingCheck_[i] = true;
          QTimer::singleShot(0, this, [this, i] {
            if (pendingCheck_[i]) CheckWavField(i);
          });
        }
      }
    }
  }
  // The event is never consumed here: the field still receives its focus-out.
  return NotebookPage::eventFilter(watched, event);
}

// Returns true when there is nothing to hold: the name is unmarked, the page is closing, or the
// dialog is hidden. Unless repeat is set, a name that already failed only beeps and gets the focus
// back, without showing another message. The notebook's page turns and OK call this with repeat
// false.
bool MMPMDlgProc::CheckWavField(int field, bool repeat) {
  pendingCheck_[field] = false;
  if (!shared_.wavUnchecked[field] || destroying_) return true;
  if (!window()->isVisible()) return true;  // the notebook has closed: nothing to hold
  if (!repeat && !failedName_[field].isNull() && failedName_[field] == wav_[field]->text()) {
    shared_.context.beep(SV_WARNINGFREQ, SV_WARNINGDURATION);
    wav_[field]->setFocus(Qt::OtherFocusReason);
    return false;
  }
  const QByteArray name = QFile::encodeName(wav_[field]->text());
  bool good = false;
  // A name needs room for its terminating zero. With kWavNameSize bytes, at most kWavNameSize − 1
  // encoded bytes are accepted, and StorePage's copy relies on the same limit.
  if (name.size() >= kWavNameSize) {
    ShowMessage(this, QStringLiteral("Orthovigil"),
                QStringLiteral("The file name is too long: at most %1 bytes.")
                    .arg(kWavNameSize - 1));
  } else {
    // The notebook fills checkWav with a default when the caller leaves it empty, so it can always
    // be called here. On false the callee has already told the user why.
    good = shared_.context.checkWav(name.constData());
  }
  if (good) {
    // A good name clears both the mark and the remembered failure, so the notebook's waiting turn
    // or OK can go ahead.
    shared_.wavUnchecked[field] = false;
    failedName_[field] = QString();
    return true;
  }
  // Remembering the failed text keeps the next focus-out from checking the same name again; any
  // edit makes it differ.
  failedName_[field] = wav_[field]->text();
  window()->activateWindow();  // back from the message box, with the focus in the field
  wav_[field]->setFocus(Qt::OtherFocusReason);
  return false;
}

// Returns the first enabled custom field that CheckNumberField refuses, in custom_ order.
QWidget* MMPMDlgProc::Refusal(QString* message) {
  for (auto& [edit, field] : custom_) {
    if (!edit->isEnabled()) continue;  // a disabled field keeps its stored value
    if (QWidget* refused = RefusedNumber(edit, field, message)) return refused;
  }
  return nullptr;
}

// Stores the speaker settings, the two mode flags and both WAV names.
void MMPMDlgProc::StorePage() {
  SettingsRecord& r = settings_.Record;
  r.usBeepType = static_cast<USHORT>(beepType_->value());
  // The targets are in the same order as custom_ was built, so entry i of each array belongs to
  // the same setting.
  USHORT* targets[] = {&r.usBeep1Freq, &r.usBeep1Duration, &r.usBeepPause, &r.usBeep2Freq,
                       &r.usBeep2Duration};
  for (std::size_t i = 0; i < custom_.size(); ++i) {
    const auto value = CheckNumberField(custom_[i].second, Latin(EditText(custom_[i].first)));
    if (value) *targets[i] = *value;  // a disabled field holding too large a number is kept
  }
  r.fBeep = static_cast<USHORT>(Checked(beep_));
  r.fUseMMPM = Checked(useMMPM_);
  // Each name is written into its fixed-size array in the settings.
  char* names[2] = {settings_.WrongWav, settings_.VulgarWav};
  for (int i = 0; i < 2; ++i) {
    const QByteArray name = QFile::encodeName(wav_[i]->text());
    if (name.size() >= kWavNameSize) continue;  // refused before storing
    // The array is zero-filled before copying. A shorter new name then leaves no tail of the old
    // one, and the size test above guarantees a terminating zero.
    std::memset(names[i], 0, kWavNameSize);
    std::memcpy(names[i], name.constData(), static_cast<std::size_t>(name.size()));
  }
}

// ---- exclusion and inclusion -------------------------------------------------------------------

ListDlgPage::ListDlgPage(bool exclude, int row, NotebookShared& shared, QWidget* parent)
    : NotebookPage(row, shared, parent), kind_(ListPageOf(exclude, kPageTable[row].szTabText)) {
  // kind_ comes from ListPageOf, using whether the page excludes and the row's tab text. It
  // supplies the labels, the list member to edit and whether entries are program names.
  auto* entryLabel = Make<QLabel>(IDC_ENTRYLABEL, QString::fromLatin1(kind_.entryLabel));
  entry_ = Make<QLineEdit>(IDC_ENTRY);
  entry_->setMaxLength(kListEntryLimit);
  entryLabel->setBuddy(entry_);
  auto* add = Make<QPushButton>(IDC_ADD, QStringLiteral("Add"));
  auto* remove = Make<QPushButton>(IDC_DELETE, QStringLiteral("Delete"));
  auto* listLabel = Make<QLabel>(IDC_LISTLABEL, QString::fromLatin1(kind_.listLabel));
  list_ = Make<QListWidget>(IDC_LISTBOX);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  listLabel->setBuddy(list_);
  // kind_.list is a pointer to a member, choosing which StringList of the settings this page
  // edits.
  const StringList& list = settings_.*kind_.list;
  for (int i = 0; i < list.Count; ++i) {
    const char* text = list.Entry(i);
    // Entries the list returns as null are skipped; they are not shown and so are dropped by the
    // next store.
    if (text == nullptr) continue;
    auto* item = new QListWidgetItem(FromCp(codePage_, text), list_);
    // The raw code-page bytes travel with the item. StorePage writes those bytes back rather than
    // converting the displayed text again.
    item->setData(Qt::UserRole, QByteArray(text));
  }
  QComboBox* running = nullptr;
  if (kind_.exeNames) {
    // The filter is owned by the entry field and goes with it. On program-name pages it swallows a
    // typed '.' with beeps, so a dotted name can come only from the running-programs box.
    entry_->installEventFilter(new ExcludeSubProc(shared_, entry_));
    // The programs running now, by the name the checker compares: picking one fills the
    // entry field (a name with a '.' included).
    running = Make<QComboBox>(IDC_RUNNING);
    // The empty first item keeps index 0 as "nothing picked", which the activated handler ignores.
    running->addItem(QString());
    for (const std::string& name : RunningProgramNames()) {
      running->addItem(QFile::decodeName(QByteArray::fromStdString(name)));
    }
    connect(running, &QComboBox::activated, this, [this, running](int index) {
      if (index <= 0) return;
      entry_->setText(running->itemText(index));
      entry_->setFocus(Qt::OtherFocusReason);
    });
  }

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(add);
  buttons->addWidget(remove);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(entryLabel);
  if (running != nullptr) {
    auto* row = new QHBoxLayout;
    row->addWidget(entry_, 1);
    row->addWidget(running, 1);
    layout->addLayout(row);
  } else {
    layout->addWidget(entry_);
  }
  layout->addLayout(buttons);
  layout->addWidget(listLabel);
  layout->addWidget(list_, 1);
  connect(add, &QPushButton::clicked, this, &ListDlgPage::Add);
  connect(remove, &QPushButton::clicked, this, &ListDlgPage::Delete);
  // Return in the entry field adds the entry, the same as the Add button.
  connect(entry_, &QLineEdit::returnPressed, this, &ListDlgPage::Add);
  LoadBubbleHelp();
}

// Converts the entry into the code page and asks CheckListAdd whether there is room. That call may
// shorten the text in place; in that case the shortened entry is added first and the user is told
// afterwards.
void ListDlgPage::Add() {
  std::optional<std::string> text = ToCp(codePage_, entry_->text());
  if (!text) {
    ShowMessage(this, QStringLiteral("Error in Add"), NotInCodePageMessage(codePage_));
    return;
  }
  const ListAdd result = CheckListAdd(list_->count(), &*text);
  if (result == ListAdd::kFull) {
    ShowMessage(this, QString::fromLatin1(kListFullTitle), QString::fromLatin1(kListFullText));
    return;
  }
  auto* item = new QListWidgetItem(FromCp(codePage_, *text), list_);
  item->setData(Qt::UserRole, QByteArray::fromStdString(*text));
  // The entry field is cleared only after an entry has been added; a refused entry stays for
  // correcting.
  entry_->clear();
  if (result == ListAdd::kCut) {
    ShowMessage(this, QString::fromLatin1(kEntryCutTitle),
                FromCp(codePage_, EntryCutMessage(*text)));
  }
}

// The list allows single selection, so at most one item is selected and it is removed. Nothing
// selected does nothing.
void ListDlgPage::Delete() {
  const QList<QListWidgetItem*> selected = list_->selectedItems();
  if (selected.isEmpty()) return;
  delete selected.front();
}

// The stored list is rebuilt from the list box in its order, each entry lowercased in the code
// page. The first entry that Append refuses ends the copy.
void ListDlgPage::StorePage() {
  StringList& list = settings_.*kind_.list;
  list.Clear();
  for (int i = 0; i < list_->count(); ++i) {
    const QByteArray text = list_->item(i)->data(Qt::UserRole).toByteArray();
    const std::string lower =
        CpToLower(codePage_, std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    if (!list.Append(lower)) break;  // Add keeps the list box within the limit
  }
}

// Swallows key presses whose text is '.', sounding each step of kDotBeeps through the context's
// beep. Every other event passes through unchanged.
bool ExcludeSubProc::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->text() == QStringLiteral(".")) {
    for (const auto& [freq, ms] : kDotBeeps) shared_.context.beep(freq, ms);
    return true;
  }
  return QObject::eventFilter(watched, event);
}

// ---- "~Hot Keys" ------------------------------------------------------------------------------

HotKeyDlgProc::HotKeyDlgProc(int row, NotebookShared& shared, QWidget* parent)
    : NotebookPage(row, shared, parent) {
  // The page edits copies of the two hot keys, keeping only the low byte of each scan code. The
  // settings change only in StorePage.
  for (int i = 0; i < 2; ++i) {
    work_[i] = settings_.HotKeyTable[i];
    work_[i].usScanCode &= 0xFF;
  }
  hotKeysOn_ = CheckBox(IDC_HOTKEYSON, "Hot Keys active", settings_.Record.fHotKeys);
  functions_ = Make<QListWidget>(IDC_FUNCTIONS);
  for (const char* name : kHotKeyFunctionNames) functions_->addItem(QString::fromLatin1(name));
  // The functions list is sized to show about three rows.
  functions_->setMaximumHeight(functions_->sizeHintForRow(0) * 3 + 8);
  shift_ = Make<QRadioButton>(IDC_SHIFT, QStringLiteral("Shift+"));
  alt_ = Make<QRadioButton>(IDC_ALT, QStringLiteral("Alt+"));
  modifiers_ = new QButtonGroup(this);
  modifiers_->addButton(shift_);
  modifiers_->addButton(alt_);
  keys_ = Make<QComboBox>(IDC_KEYS);
  // Each key offered carries its character code as item data; findData looks a key up by that
  // code.
  for (UCHAR ch : HotKeyChoices(shared_.context.keyboardTable)) {
    keys_->addItem(FromCp(codePage_, std::string(1, static_cast<char>(ch))), QVariant(int(ch)));
  }
  auto* bind = Make<QPushButton>(IDC_BIND, QStringLiteral("Bind"));
  auto* unbind = Make<QPushButton>(IDC_UNBIND, QStringLiteral("Unbind"));
  functionName_ = Make<QLabel>(IDC_FUNCNAME, QStringLiteral("Function Name"));
  keyStroke_ = Make<QLabel>(IDC_KEYSTROKE, QStringLiteral("Key Stroke"));
  QFont bold = keyStroke_->font();
  bold.setBold(true);
  functionName_->setFont(bold);
  keyStroke_->setFont(bold);

  auto* functionsLabel = new QLabel(QStringLiteral("Functions"));
  functionsLabel->setBuddy(functions_);
  auto* keyLabel = new QLabel(QStringLiteral("Key"));
  keyLabel->setBuddy(keys_);
  auto* chord = new QGroupBox(QStringLiteral("Hot Key"));
  auto* chordRow = new QHBoxLayout(chord);
  chordRow->addWidget(new QLabel(QStringLiteral("Ctrl+")));
  auto* mods = new QVBoxLayout;
  mods->addWidget(shift_);
  mods->addWidget(alt_);
  chordRow->addLayout(mods);
  chordRow->addWidget(keyLabel);
  chordRow->addWidget(keys_);
  chordRow->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(bind);
  buttons->addWidget(unbind);
  buttons->addStretch();
  auto* bound = new QHBoxLayout;
  bound->addWidget(functionName_);
  bound->addWidget(new QLabel(QStringLiteral("is bound to")));
  bound->addWidget(keyStroke_);
  bound->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(hotKeysOn_);
  layout->addWidget(functionsLabel);
  layout->addWidget(functions_);
  layout->addWidget(chord);
  layout->addLayout(buttons);
  layout->addLayout(bound);
  layout->addStretch();

  // The combo box starts on the key of the first function. If that character is not offered, the
  // combo keeps its first item.
  const UCHAR first = CharOfScanCode(shared_.context.keyboardTable, work_[0].usScanCode);
  const int index = keys_->findData(QVariant(int(first)));
  if (index >= 0) keys_->setCurrentIndex(index);
  LoadBubbleHelp();
  // The first function is selected before currentRowChanged is connected, which is why the
  // modifier, chord and name are set by hand here.
  functions_->setCurrentRow(0);
  CheckModifier(work_[0]);
  keyStroke_->setText(Chord(work_[0]));
  functionName_->setText(QString::fromLatin1(kHotKeyFunctionNames[0]));
  connect(functions_, &QListWidget::currentRowChanged, this, &HotKeyDlgProc::ShowFunction);
  connect(bind, &QPushButton::clicked, this, &HotKeyDlgProc::Bind);
  connect(unbind, &QPushButton::clicked, this, &HotKeyDlgProc::Unbind);
}

QString HotKeyDlgProc::Chord(const HotKey& key) const {
  return FromCp(codePage_, ChordText(key, shared_.context.keyboardTable));
}

// An unbound key (scan code 0) clears both radio buttons. An exclusive group never lets its
// checked button go, so exclusivity is lifted for the clear. Otherwise the Shift bit selects
// Shift, and any other modifier selects Alt.
void HotKeyDlgProc::CheckModifier(const HotKey& key) {
  if (key.usScanCode == 0) {
    modifiers_->setExclusive(false);
    shift_->setChecked(false);
    alt_->setChecked(false);
    modifiers_->setExclusive(true);
  } else if ((key.usModifier & KC_SHIFT) != 0) {
    shift_->setChecked(true);
  } else {
    alt_->setChecked(true);
  }
}

// Only rows 0 and 1 exist. For an unbound function the name and chord text change, but the radios
// and key choice keep their previous state.
void HotKeyDlgProc::ShowFunction(int function) {
  if (function < 0 || function > 1) return;
  functionName_->setText(QString::fromLatin1(kHotKeyFunctionNames[function]));
  keyStroke_->setText(Chord(work_[function]));
  if (work_[function].usScanCode == 0) return;
  CheckModifier(work_[function]);
  const UCHAR ch = CharOfScanCode(shared_.context.keyboardTable, work_[function].usScanCode);
  const int index = keys_->findData(QVariant(int(ch)));
  if (index >= 0) keys_->setCurrentIndex(index);
}

// Builds the chord from the radios and the chosen character: Shift when Shift is checked, Alt in
// every other case, including when neither is checked.
void HotKeyDlgProc::Bind() {
  const int function = functions_->currentRow();
  if (function < 0 || function > 1 || keys_->currentIndex() < 0) return;
  const UCHAR ch = static_cast<UCHAR>(keys_->currentData().toInt());
  functionName_->setText(QString::fromLatin1(kHotKeyFunctionNames[function]));
  HotKey key;
  key.usModifier = shift_->isChecked() ? KC_SHIFT : KC_ALT;
  key.usScanCode = ScanCodeOfChar(shared_.context.keyboardTable, ch) & 0xFF;
  // One chord cannot do both: the other function would never be reached.
  const HotKey& other = work_[1 - function];
  // A chord equal in scan code and modifier to the other function's chord is refused. A character
  // with no scan code (0) skips this test.
  if (key.usScanCode != 0 && other.usScanCode == key.usScanCode &&
      other.usModifier == key.usModifier) {
    ShowMessage(this, QStringLiteral("Hot keys"),
                QStringLiteral("%1 is already the key of \"%2\". Choose another key.")
                    .arg(Chord(key), QString::fromLatin1(kHotKeyFunctionNames[1 - function])));
    // Puts the display back to the function's current binding after the refusal.
    ShowFunction(function);
    return;
  }
  keyStroke_->setText(QString::fromLatin1(ChordPrefix(key.usModifier)) +
                      FromCp(codePage_, std::string(1, static_cast<char>(ch))));
  work_[function] = key;
  CheckModifier(key);  // an unbound function had neither modifier checked
}

// Scan code 0 marks the function unbound; its modifier is left as it was.
void HotKeyDlgProc::Unbind() {
  const int function = functions_->currentRow();
  if (function < 0 || function > 1) return;
  functionName_->setText(QString::fromLatin1(kHotKeyFunctionNames[function]));
  keyStroke_->setText(QStringLiteral("Nothing"));
  work_[function].usScanCode = 0;
}

// Both copies are written to the hot-key table and also to the two record fields.
void HotKeyDlgProc::StorePage() {
  settings_.Record.fHotKeys = Checked(hotKeysOn_);
  for (int i = 0; i < 2; ++i) settings_.HotKeyTable[i] = work_[i];
  settings_.Record.hkSwitchTo = work_[0];
  settings_.Record.hkSwitchBack = work_[1];
}

// ---- "~Abbreviations" --------------------------------------------------------------------------

namespace {
// Both byte strings live on column 0 of an item. The displayed texts are conversions of them and
// are never read back.
constexpr int kAbbrevRole = Qt::UserRole;      // the abbreviation, code-page bytes
constexpr int kExpansionRole = Qt::UserRole + 1;  // the expansion, code-page bytes

// Reads one of the two byte roles as a std::string; an unset role gives an empty string.
std::string Bytes(const QTreeWidgetItem* item, int role) {
  return item->data(0, role).toByteArray().toStdString();
}
}  // namespace

AbbrevDlgProc::AbbrevDlgProc(int row, NotebookShared& shared, QWidget* parent)
    : NotebookPage(row, shared, parent) {
  active_ = CheckBox(IDC_ABBREVSON, "Abbreviations active", settings_.Record.fAbbreviations);
  abbrev_ = Make<QLineEdit>(IDC_ABBREV);
  abbrev_->setMaxLength(kAbbrevLimit);
  expansion_ = Make<QLineEdit>(IDC_EXPANSION);
  expansion_->setMaxLength(kExpansionLimit);
  auto* add = Make<QPushButton>(IDC_ABBREVADD, QStringLiteral("Add"));
  auto* remove = Make<QPushButton>(IDC_ABBREVDELETE, QStringLiteral("Delete"));
  container_ = Make<QTreeWidget>(IDC_CONTAINER);
  InitLangContainer();
  // A list longer than the other keeps its extra entries, paired with empty text.
  const int pairs = std::max(settings_.Abbreviations.Count, settings_.ExpandsTo.Count);
  for (int i = 0; i < pairs; ++i) {
    const char* a = settings_.Abbreviations.Entry(i);
    const char* e = settings_.ExpandsTo.Entry(i);
    // A missing entry becomes an empty string, so e.g. 3 abbreviations with 2 expansions give a
    // third row with an empty expansion.
    AddAbbrevRecord(a != nullptr ? a : "", e != nullptr ? e : "");
  }

  auto* abbrevLabel = new QLabel(QStringLiteral("Abbreviation"));
  abbrevLabel->setBuddy(abbrev_);
  auto* expansionLabel = new QLabel(QStringLiteral("Expands to"));
  expansionLabel->setBuddy(expansion_);
  auto* fields = new QGridLayout;
  fields->addWidget(abbrevLabel, 0, 0);
  fields->addWidget(expansionLabel, 0, 1);
  fields->addWidget(abbrev_, 1, 0);
  fields->addWidget(expansion_, 1, 1);
  fields->setColumnStretch(0, 1);
  fields->setColumnStretch(1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(add);
  buttons->addWidget(remove);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(active_);
  layout->addLayout(fields);
  layout->addLayout(buttons);
  layout->addWidget(container_, 1);
  connect(add, &QPushButton::clicked, this, &AbbrevDlgProc::Add);
  connect(remove, &QPushButton::clicked, this, &AbbrevDlgProc::Delete);
  connect(container_, &QTreeWidget::itemActivated, this, &AbbrevDlgProc::Change);
  connect(abbrev_, &QLineEdit::returnPressed, this, &AbbrevDlgProc::Add);
  connect(expansion_, &QLineEdit::returnPressed, this, &AbbrevDlgProc::Add);
  LoadBubbleHelp();
}

void AbbrevDlgProc::InitLangContainer() {
  container_->setColumnCount(2);
  container_->setHeaderLabels({QStringLiteral("Abbreviation"), QStringLiteral("Expands to")});
  container_->headerItem()->setTextAlignment(0, Qt::AlignHCenter | Qt::AlignVCenter);
  container_->headerItem()->setTextAlignment(1, Qt::AlignLeft | Qt::AlignVCenter);
  container_->setRootIsDecorated(false);
  container_->setSelectionMode(QAbstractItemView::SingleSelection);
  container_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  container_->setUniformRowHeights(true);
  container_->setAllColumnsShowFocus(true);
  container_->header()->setStretchLastSection(true);
  // The first column is as wide as sixteen 'M's; the last column stretches to fill the rest.
  container_->setColumnWidth(0, container_->fontMetrics().horizontalAdvance(QString(16, 'M')));
}

// The row shows the code-page texts converted for display, and keeps their bytes for comparison
// and storing.
void AbbrevDlgProc::AddAbbrevRecord(const std::string& abbreviation,
                                    const std::string& expansion) {
  auto* item = new QTreeWidgetItem(container_);
  item->setText(0, FromCp(codePage_, abbreviation));
  item->setText(1, FromCp(codePage_, expansion));
  item->setData(0, kAbbrevRole, QByteArray::fromStdString(abbreviation));
  item->setData(0, kExpansionRole, QByteArray::fromStdString(expansion));
}

// Counts the current abbreviations against kMaxAbbreviations before converting anything. Then
// CheckAbbrevAdd decides: it may change the abbreviation in place and reports the index of an
// existing equal one.
void AbbrevDlgProc::Add() {
  std::vector<std::string> current;
  for (int i = 0; i < container_->topLevelItemCount(); ++i) {
    current.push_back(Bytes(container_->topLevelItem(i), kAbbrevRole));
  }
  if (current.size() >= static_cast<std::size_t>(kMaxAbbreviations)) {
    ShowMessage(this, QString::fromLatin1(kTooManyTitle), QString::fromLatin1(kTooManyText));
    return;
  }
  std::optional<std::string> abbreviation = ToCp(codePage_, abbrev_->text());
  std::optional<std::string> expansion = ToCp(codePage_, expansion_->text());
  if (!abbreviation || !expansion) {
    ShowMessage(this, QString::fromLatin1(kEmptyTitle), NotInCodePageMessage(codePage_));
    return;
  }
  int existing = -1;
  switch (CheckAbbrevAdd(codePage_, current, &*abbreviation, *expansion, &existing)) {
    case AbbrevAdd::kTooMany:
      ShowMessage(this, QString::fromLatin1(kTooManyTitle), QString::fromLatin1(kTooManyText));
      return;
    case AbbrevAdd::kEmpty:
      ShowMessage(this, QString::fromLatin1(kEmptyTitle), QString::fromLatin1(kEmptyText));
      return;
    case AbbrevAdd::kExists:
      // The duplicate is selected and shown before the question, so the user sees which pair would
      // be replaced.
      container_->setCurrentItem(container_->topLevelItem(existing));
      if (ShowMessage(this, QString::fromLatin1(kExistsTitle), QString::fromLatin1(kExistsText),
                      QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        return;
      }
      // Delete removes the selected item, which setCurrentItem has just made the existing pair.
      // The new pair is then appended at the end.
      Delete();
      break;
    case AbbrevAdd::kAdd:
      break;
  }
  abbrev_->clear();
  expansion_->clear();
  AddAbbrevRecord(*abbreviation, *expansion);
}

// Single selection, so this removes at most one pair; nothing selected does nothing.
void AbbrevDlgProc::Delete() {
  const QList<QTreeWidgetItem*> selected = container_->selectedItems();
  if (selected.isEmpty()) return;
  delete selected.front();
}

// Activating a row copies its pair back into the fields for editing. Adding the same abbreviation
// again then goes through the replace question.
void AbbrevDlgProc::Change() {
  const QList<QTreeWidgetItem*> selected = container_->selectedItems();
  if (selected.isEmpty()) return;
  abbrev_->setText(FromCp(codePage_, Bytes(selected.front(), kAbbrevRole)));
  expansion_->setText(FromCp(codePage_, Bytes(selected.front(), kExpansionRole)));
  abbrev_->setFocus(Qt::OtherFocusReason);
}

// The active flag goes to both the record and AbbreviationsOn. Both lists are then rebuilt
// pairwise in container order, stopping at the first Append that is refused.
void AbbrevDlgProc::StorePage() {
  settings_.Record.fAbbreviations = Checked(active_);
  settings_.AbbreviationsOn = settings_.Record.fAbbreviations;
  settings_.Abbreviations.Clear();
  settings_.ExpandsTo.Clear();
  for (int i = 0; i < container_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = container_->topLevelItem(i);
    if (!settings_.Abbreviations.Append(Bytes(item, kAbbrevRole))) break;
    if (!settings_.ExpandsTo.Append(Bytes(item, kExpansionRole))) break;
  }
}

}  // namespace orthovig::notebook
