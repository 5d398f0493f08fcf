// SPDX-License-Identifier: GPL-3.0-or-later
// The installer's dialogs offscreen: their controls (ids, texts, initial states) and what
// they give back; the disk prompt's marker check with its Information message.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <filesystem>

#include "installer/core/product_script.h"
#include "installer/ui/controls.h"
#include "installer/ui/dialogs.h"
#include "modal_script.h"
#include "testing/tempdir.h"

using namespace installer;
using namespace installer::ui;
using installer::ui::testing::ModalScript;

namespace {
// Clicks a check box on its indicator (a wide box's middle may lie beyond its text).
void ClickBox(QCheckBox* box) {
  // x = 6 lands near the left edge, where the indicator is, and y is the vertical middle: a
  // 20-pixel-high box is clicked at (6, 10).
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}
}  // namespace

// QTest runs the private slots in order after initTestCase, which loads the product script once
// into script_. The directory and remove dialogs read that script to decide which check boxes to
// show.
class DialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(InstallScript::Load(ProductScriptRecords(), script_) == ScriptError::kOk);
  }

  void ErrorAndInformationShowTheirTextAndCloseWithOk() {
    for (auto kind : {MessageDialog::kError, MessageDialog::kInformation}) {
      // The text holds <, > and &, which rich text or mnemonics would change. The comparison below
      // shows it is kept as given, because the label's format is plain text.
      MessageDialog dialog(nullptr, kind, Text("Can not copy file <a> to b & c"));
      QCOMPARE(dialog.windowTitle(),
               kind == MessageDialog::kError ? QString("Error") : QString("Information"));
      auto* text = Control<QLabel>(&dialog, IDC_MESSAGE);
      QVERIFY(text != nullptr);
      QCOMPARE(text->text(), QString("Can not copy file <a> to b & c"));
      QCOMPARE(text->textFormat(), Qt::PlainText);
      QVERIFY(text->wordWrap());
      auto* ok = Control<QPushButton>(&dialog, DID_OK);
      QCOMPARE(ok->text(), QString("&OK"));
      dialog.show();
      QTest::mouseClick(ok, Qt::LeftButton);
      QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
  }

  void DirectoryDialogShowsAKnownDirectoryOnItsDrive() {
    const std::vector<std::string> drives = {"/", "/home", "/media/usb"};
    // The known directory is split on the longest drive that prefixes it: "/home" beats "/", which
    // leaves "ann/Apps/ORTHOVIG" in the field. The default "/root/X" is not shown while a known
    // directory exists.
    DirectoryDialog dialog(nullptr, script_, drives, "/home/ann/Apps/ORTHOVIG", "/root/X");
    QCOMPARE(dialog.windowTitle(), QString("Installation directory"));
    auto* drive = Control<ItemSpinBox>(&dialog, IDC_DRIVE);
    auto* directory = Control<QLineEdit>(&dialog, IDC_DIRECTORY);
    QCOMPARE(drive->CurrentItem(), QString("/home"));
    QCOMPARE(directory->text(), QString("ann/Apps/ORTHOVIG"));
    QCOMPARE(directory->maxLength(), 260);
    // This product has desktop objects and no environment entries.
    QVERIFY(Control<QCheckBox>(&dialog, IDC_CONFIG)->isHidden());
    QVERIFY(!Control<QCheckBox>(&dialog, IDC_OBJECTS)->isHidden());
    QVERIFY(Control<QCheckBox>(&dialog, IDC_OBJECTS)->isChecked());
    QVERIFY(Control<QCheckBox>(&dialog, IDC_COPYFILES)->isChecked());
    QCOMPARE(Control<QGroupBox>(&dialog, IDC_GROUP)->title(), QString("Update"));
    QVERIFY(Control<QRadioButton>(&dialog, IDC_ALLFILES)->isChecked());
    QCOMPARE(Control<QRadioButton>(&dialog, IDC_OLDERFILES)->text(), QString("older files only"));

    // Unchecking "Copy product files" disables the update modes, checking enables them.
    dialog.show();
    auto* copy = Control<QCheckBox>(&dialog, IDC_COPYFILES);
    // The first click unchecks "Copy product files", which disables the update modes; the second
    // click checks it and enables them again.
    ClickBox(copy);
    QVERIFY(!Control<QRadioButton>(&dialog, IDC_KEEPFILES)->isEnabled());
    ClickBox(copy);
    QVERIFY(Control<QRadioButton>(&dialog, IDC_KEEPFILES)->isEnabled());

    Control<QRadioButton>(&dialog, IDC_KEEPFILES)->setChecked(true);
    // Stepping by one moves from "/home" to "/media/usb", the next item in drives.
    drive->stepBy(1);  // the next drive
    // The text has a leading slash on purpose, to see how it is joined with the drive.
    directory->setText("/Tools/Vig");
    QTest::mouseClick(Control<QPushButton>(&dialog, DID_OK), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const DirectoryChoices& choices = dialog.Choices();
    // The drive and the field are joined with a single slash: "/media/usb" + "/Tools/Vig" gives
    // "/media/usb/Tools/Vig".
    QCOMPARE(choices.directory, std::string("/media/usb/Tools/Vig"));
    QVERIFY(choices.mode == UpdateMode::kKeepExisting);
    QVERIFY(choices.copy_files);
    QVERIFY(choices.create_objects);
    // The config box is hidden, so update_config comes back false.
    QVERIFY(!choices.update_config);
  }

  void DirectoryDialogProposesTheDefaultNameForAFirstInstallation() {
    // With no known directory, the default "/home/ann/ORTHOVIG" is split on "/home" in the same
    // way.
    DirectoryDialog dialog(nullptr, script_, {"/", "/home"}, "", "/home/ann/ORTHOVIG");
    QCOMPARE(Control<ItemSpinBox>(&dialog, IDC_DRIVE)->CurrentItem(), QString("/home"));
    QCOMPARE(Control<QLineEdit>(&dialog, IDC_DIRECTORY)->text(), QString("ann/ORTHOVIG"));
    // Without any drive that holds it, the default name alone.
    DirectoryDialog bare(nullptr, script_, {"/"}, "", "relative");
    // The field holds "ORTHOVIG", not the "relative" string passed in.
    QCOMPARE(Control<QLineEdit>(&bare, IDC_DIRECTORY)->text(), QString("ORTHOVIG"));
    QTest::mouseClick(Control<QPushButton>(&bare, DID_CANCEL), Qt::LeftButton);
    QCOMPARE(bare.result(), int(QDialog::Rejected));
  }

  void DiskPromptWantsTheMarkerFile() {
    testing_support::TempDir dir;
    const std::string disk = dir.Path().string();
    // The arguments are the disk name shown in IDC_DISKNAME, the marker file name, and the folder.
    // The field shows the folder with one slash appended.
    DiskPrompt prompt(nullptr, "Orthovigil v1.2.2", "LABEL", disk);
    QCOMPARE(prompt.windowTitle(), QString("Insert Disk"));
    QCOMPARE(Control<QLabel>(&prompt, IDC_DISKNAME)->text(), QString("Orthovigil v1.2.2"));
    auto* source = Control<QLineEdit>(&prompt, IDC_SOURCE);
    QCOMPARE(source->text(), QString::fromStdString(disk + "/"));
    auto* ok = Control<QPushButton>(&prompt, DID_OK);

    // The script must exist before the click, because the Information dialog runs modally inside
    // the OK handler. The click returns only after the script has pressed its OK.
    ModalScript script;
    script.Press(DLG_INFORMATION, DID_OK);
    prompt.show();
    // The folder has no "LABEL" yet, so the marker check fails, the Information message appears,
    // and the prompt stays open.
    source->setText(QString::fromStdString(disk));  // no marker there yet, no slash
    QTest::mouseClick(ok, Qt::LeftButton);         // the Information dialog runs inside
    QVERIFY(script.Done());
    QCOMPARE(script.Messages(), (std::vector<std::string>{
                                    "Information: Please check the diskette label, it is "
                                    "not the asked one."}));
    QVERIFY(prompt.isVisible());

    source->clear();  // OK with an empty field does nothing
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(prompt.isVisible());

    // Once the empty marker file exists, the same path without a slash is accepted. Directory()
    // then gives it back with exactly one trailing slash.
    QVERIFY(testing_support::WriteFile(dir.File("LABEL"), ""));
    source->setText(QString::fromStdString(disk));
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(prompt.result(), int(QDialog::Accepted));
    QCOMPARE(prompt.Directory(), disk + "/");
    // Over the three clicks, only the one expected Information box appeared.
    QVERIFY(script.Unexpected().empty());
  }

  void RemoveDialogOffersWhatTheScriptHas() {
    RemoveDialog dialog(nullptr, script_);
    QCOMPARE(dialog.windowTitle(), QString("Remove product"));
    QVERIFY(Control<QCheckBox>(&dialog, IDC_RM_CONFIG)->isHidden());
    auto* objects = Control<QCheckBox>(&dialog, IDC_RM_OBJECTS);
    QVERIFY(!objects->isHidden());
    QVERIFY(objects->isChecked());
    QCOMPARE(objects->text(), QString("Remove desktop objects"));
    QVERIFY(Control<QLabel>(&dialog, IDC_RM_NOTE)->text().startsWith("NOTE : Because"));
    dialog.show();
    // The INI box starts checked, so this click unchecks it: remove_ini is false while files and
    // objects stay true.
    ClickBox(Control<QCheckBox>(&dialog, IDC_RM_INI));
    QTest::mouseClick(Control<QPushButton>(&dialog, DID_OK), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.Choices().remove_ini);
    QVERIFY(dialog.Choices().remove_files);
    QVERIFY(dialog.Choices().remove_objects);
    // The hidden "Update config.sys" is not checked.
    QCOMPARE(dialog.Choices().Flags(), REMOVE_DESKTOP_OBJECTS | REMOVE_PRODUCT_FILES);
  }

 private:
  // Filled once by initTestCase and read by every dialog test.
  InstallScript script_;
};

// QTEST_MAIN provides main(), which makes the QApplication and runs the slots.
QTEST_MAIN(DialogsTest)
#include "test_dialogs.moc"
