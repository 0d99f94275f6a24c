/*
 * Drives the preferences dialog against a settings file and checks both its controls and what it
 * writes back. The constructor writes a known file. Run shows the dialog modally and queues the
 * test body onto its event loop, so the body runs while exec blocks and must end by clicking Ok or
 * Cancel. After Run returns, tests reread the file through Settings. Folder answers, messages and
 * opened folders go through Scripted: its answers are set before Run and its records are checked
 * after it.
 */
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "dialogs/Preferences.h"
#include "support/gui/GuiTest.h"

namespace marten {
namespace {

class PreferencesTest : public test::TGuiTest {
 protected:
  PreferencesTest() {
    // Members are built before this body runs, so Dialog already exists when the file is written
    // and must read its values when shown. Quality 45 and priority 2 differ from the defaults (20
    // and 1), so stored values can be told from defaults.
    WriteSettings("[settings]\nSnapOutPutDir=" + Snapshots.Path() +
                  "\nsnapFullSize=1\nsnapSmallSize=0\nsnapBmp=1\nsnapJpg=1\njpgCmp=45\n"
                  "priority=2\n");
  }
  // Shows the dialog modally, runs fn in it, then gives exec's result.
  int Run(const std::function<void()>& fn) {
    // The zero delay fires only once exec's event loop is running, so fn sees a shown dialog. With
    // Dialog as the context, the call is dropped if the dialog is gone first.
    QTimer::singleShot(0, &Dialog, fn);
    // Blocks until fn closes the dialog; a body that clicks neither Ok nor Cancel never returns.
    return Dialog.exec();
  }
  void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

  test::TempDir Snapshots;
  TfrmPreference Dialog{Global, Services};
};

TEST_F(PreferencesTest, ShowsTheStoredValues) {
  Run([&] {
    EXPECT_EQ(Dialog.windowTitle(), QStringLiteral("Preference"));
    EXPECT_EQ(Dialog.size(), QSize(480, 390));
    EXPECT_EQ(Dialog.edtSnapDirectory->text(), QString::fromStdString(Snapshots.Path()));
    EXPECT_TRUE(Dialog.edtSnapDirectory->isReadOnly());
    EXPECT_TRUE(Dialog.ckFullSize->isChecked());
    EXPECT_FALSE(Dialog.ckSmallSize->isChecked());
    EXPECT_TRUE(Dialog.ckBmp->isChecked());
    EXPECT_TRUE(Dialog.ckJpg->isChecked());
    EXPECT_EQ(Dialog.spedCmp->value(), 45);
    EXPECT_EQ(Dialog.trcCmp->value(), 45);
    EXPECT_EQ(Dialog.spedCmp->minimum(), 1);
    EXPECT_EQ(Dialog.spedCmp->maximum(), 100);
    EXPECT_EQ(Dialog.trcCmp->tickInterval(), 10);
    EXPECT_EQ(Dialog.PriorityIndex(), 2);
    EXPECT_EQ(Dialog.rdGrpPriority->title(), QStringLiteral("Work priority"));
    EXPECT_EQ(Dialog.spedCmp->toolTip(), QString::fromUtf8(kJpegQualityHint));
    EXPECT_TRUE(Dialog.spedCmp->toolTip().startsWith(
        QStringLiteral("Use Compression Quality to set the compression quality of the \nJPEG")));
    test::SaveScreenshot(&Dialog, QStringLiteral("preferences"));
    Click(Dialog.btnCancel);
  });
}

TEST_F(PreferencesTest, AtLeastOneSizeAndOneFormatStayChecked) {
  Run([&] {
    Click(Dialog.ckFullSize);  // Small Size is off: Full Size comes back
    EXPECT_TRUE(Dialog.ckFullSize->isChecked());
    Click(Dialog.ckSmallSize);
    Click(Dialog.ckFullSize);
    EXPECT_FALSE(Dialog.ckFullSize->isChecked());
    Click(Dialog.ckSmallSize);  // the other way round
    EXPECT_TRUE(Dialog.ckSmallSize->isChecked());
    // Both formats start checked. Bmp may go off, but Jpg is then the last one and its click is
    // undone.
    Click(Dialog.ckBmp);
    Click(Dialog.ckJpg);
    EXPECT_TRUE(Dialog.ckJpg->isChecked());
    EXPECT_FALSE(Dialog.ckBmp->isChecked());
    Click(Dialog.btnCancel);
  });
}

TEST_F(PreferencesTest, QualityFollowsJpgAndBothQualityControlsMoveTogether) {
  Run([&] {
    EXPECT_TRUE(Dialog.spedCmp->isEnabled());
    Click(Dialog.ckJpg);
    EXPECT_FALSE(Dialog.spedCmp->isEnabled());
    EXPECT_FALSE(Dialog.trcCmp->isEnabled());
    Click(Dialog.ckJpg);
    EXPECT_TRUE(Dialog.spedCmp->isEnabled());
    EXPECT_TRUE(Dialog.trcCmp->isEnabled());
    // Slider to spin box gives 80 on both. The Down key on the focused spin box then steps it to
    // 79, and the slider follows.
    Dialog.trcCmp->setValue(80);
    EXPECT_EQ(Dialog.spedCmp->value(), 80);
    Dialog.spedCmp->setFocus();
    QTest::keyClick(Dialog.spedCmp, Qt::Key_Down);
    EXPECT_EQ(Dialog.trcCmp->value(), 79);
    // Typed numbers go in and move the slider; what is beyond 1 to 100 does not.
    const struct {
      const char* Typed;
      int Value;
    } typed[] = {{"55", 55}, {"100", 100}, {"101", 10}, {"0", 10}, {"7", 7}};
    for (const auto& t : typed) {
      Dialog.spedCmp->selectAll();
      QTest::keyClicks(Dialog.spedCmp, QString::fromLatin1(t.Typed));
      // Tab commits the text and moves the focus away; setFocus brings it back for the next row.
      QTest::keyClick(Dialog.spedCmp, Qt::Key_Tab);
      Dialog.spedCmp->setFocus();
      EXPECT_EQ(Dialog.spedCmp->value(), t.Value) << t.Typed;
      EXPECT_EQ(Dialog.trcCmp->value(), t.Value) << t.Typed;
    }
    // There is no Tab this time, so Ok itself must commit the typed 64.
    Dialog.spedCmp->selectAll();
    QTest::keyClicks(Dialog.spedCmp, "64");
    Click(Dialog.btnOk);
  });
  EXPECT_EQ(Settings().ReadInteger("settings", "jpgCmp", 0), 64);
}

// Default fills the controls with defaults but writes nothing. Jpg is off, so quality 20 is
// disabled. Cancel must then keep the file byte for byte.
TEST_F(PreferencesTest, DefaultThenCancelLeavesTheFileUnchanged) {
  const std::string before = test::ReadFile(Global.SettingsFile());
  Run([&] {
    Click(Dialog.btnDefault);
    EXPECT_EQ(Dialog.edtSnapDirectory->text(), QString::fromStdString(DefaultOutputFolder()));
    EXPECT_TRUE(Dialog.ckBmp->isChecked());
    EXPECT_FALSE(Dialog.ckJpg->isChecked());
    EXPECT_TRUE(Dialog.ckFullSize->isChecked());
    EXPECT_FALSE(Dialog.ckSmallSize->isChecked());
    EXPECT_EQ(Dialog.PriorityIndex(), 1);
    EXPECT_EQ(Dialog.spedCmp->value(), 20);
    EXPECT_FALSE(Dialog.spedCmp->isEnabled());
    Click(Dialog.btnCancel);
  });
  EXPECT_EQ(test::ReadFile(Global.SettingsFile()), before);
}

TEST_F(PreferencesTest, OkWritesEveryKey) {
  Run([&] {
    // Small is added beside Full, Bmp goes off leaving Jpg, and priority 0 is picked, so most keys
    // change from the starting file.
    Click(Dialog.ckSmallSize);
    Click(Dialog.ckBmp);
    Dialog.trcCmp->setValue(90);
    QAbstractButton* idle = Dialog.priorityButtons->button(0);
    QTest::mouseClick(idle, Qt::LeftButton, {}, QPoint(8, idle->height() / 2));
    Click(Dialog.btnOk);
  });
  const TIniFile ini = Settings();
  EXPECT_EQ(ini.ReadString("settings", "SnapOutPutDir", ""), Snapshots.Path());
  EXPECT_EQ(ini.ReadInteger("settings", "snapSmallSize", -1), 1);
  EXPECT_EQ(ini.ReadInteger("settings", "snapFullSize", -1), 1);
  EXPECT_EQ(ini.ReadInteger("settings", "snapBmp", -1), 0);
  EXPECT_EQ(ini.ReadInteger("settings", "snapJpg", -1), 1);
  EXPECT_EQ(ini.ReadInteger("settings", "jpgCmp", -1), 90);
  EXPECT_EQ(ini.ReadInteger("settings", "Priority", -1), 0);
}

TEST_F(PreferencesTest, AfterCancelTheBoxesShowTheStoredValuesAgain) {
  // Jpg is stored as off, so checking it and cancelling must not survive.
  WriteSettings("[settings]\nSnapOutPutDir=" + Snapshots.Path() + "\nsnapBmp=1\nsnapJpg=0\n");
  Run([&] {
    EXPECT_FALSE(Dialog.ckJpg->isChecked());
    Click(Dialog.ckJpg);
    Click(Dialog.btnCancel);
  });
  // What was not saved is not shown (and so not written by the next Ok).
  Run([&] {
    // The same dialog is shown again and reloads from the file, so the unsaved check is gone.
    EXPECT_FALSE(Dialog.ckJpg->isChecked());
    EXPECT_FALSE(Dialog.spedCmp->isEnabled());
    Click(Dialog.btnOk);
  });
  EXPECT_EQ(Settings().ReadInteger("settings", "snapJpg", -1), 0);
}

TEST_F(PreferencesTest, AnUnwritableSnapshotFolderIsReplacedWhenShown) {
  // The folder is missing, both formats are off and priority 7 is out of range; the dialog
  // corrects all three when shown.
  WriteSettings("[settings]\nSnapOutPutDir=/no/such/folder\nsnapBmp=0\nsnapJpg=0\nPriority=7\n");
  Run([&] {
    EXPECT_EQ(Dialog.edtSnapDirectory->text(), QString::fromStdString(FallbackFolder()));
    // An edited file cannot switch off every format, nor leave no priority chosen.
    EXPECT_TRUE(Dialog.ckBmp->isChecked() || Dialog.ckJpg->isChecked());
    EXPECT_EQ(Dialog.PriorityIndex(), 1);
    Click(Dialog.btnCancel);
  });
  // The fallback folder is written to the file even though the dialog was cancelled.
  EXPECT_EQ(Settings().ReadString("settings", "SnapOutPutDir", ""), FallbackFolder());
}

TEST_F(PreferencesTest, BrowsStoresTheChosenFolderAtOnceAndOpenShowsIt) {
  test::TempDir chosen;
  Scripted.Folders.Answers = {QString::fromStdString(chosen.Path()), QStringLiteral("/ab")};
  Run([&] {
    Click(Dialog.btnBrows);
    EXPECT_EQ(Dialog.edtSnapDirectory->text(), QString::fromStdString(chosen.Path()));
    // Brows takes the answers in order. "/ab" is no directory, so it is refused with a message and
    // the box keeps the first choice.
    Click(Dialog.btnBrows);
    EXPECT_EQ(Dialog.edtSnapDirectory->text(), QString::fromStdString(chosen.Path()));
    Click(Dialog.btnOpen);
    Click(Dialog.btnCancel);
  });
  // Cancel keeps what Brows stored.
  EXPECT_EQ(Settings().ReadString("settings", "SnapOutPutDir", ""), chosen.Path());
  EXPECT_EQ(Scripted.Messages.Texts(),
            std::vector<std::string>{"The path /ab is not a valid directory."});
  EXPECT_EQ(Scripted.Desktop.Folders, QStringList{QString::fromStdString(chosen.Path())});
}

}  // namespace
}  // namespace marten
