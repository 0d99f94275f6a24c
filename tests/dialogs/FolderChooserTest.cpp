/*
 * Drives the folder chooser dialog (TfmDirectory) through its modal loop, and checks the
 * folder-choice helpers that the output and snapshot folders share. Each dialog test queues its
 * steps with a zero-delay timer so that they run inside exec. The steps press Ok, Cancel or
 * Escape, and the test then reads Result() after exec returns. Message boxes go through
 * Scripted.Messages, which records each message shown and answers from its Answers list. The
 * second fixture calls ApplyChosenFolder and WritableFolderSetting against the Ini settings
 * object, then checks the key they write.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <filesystem>

#include "dialogs/FolderChoice.h"
#include "dialogs/FolderChooser.h"
#include "support/gui/GuiTest.h"

namespace marten {
namespace {

namespace fs = std::filesystem;

// Adds only ExecWith; Global, Scripted and the GUI setup come from TGuiTest.
class FolderChooserTest : public test::TGuiTest {
 protected:
  // Runs fn once the dialog is up (exec blocks), then gives exec's result.
  int ExecWith(TfmDirectory& dialog, const std::function<void()>& fn) {
    // A zero-delay single shot fires only once an event loop runs, and exec starts that loop, so
    // fn runs while the dialog is open. Tying the shot to &dialog drops the call if the dialog is
    // gone first. fn must close the dialog, or exec never returns.
    QTimer::singleShot(0, &dialog, fn);
    return dialog.exec();
  }
};

// A fresh dialog opens on the home folder with Ok enabled. SelectFolder copies the path into the
// edit box, and Ok makes exec return Accepted with that path as Result.
TEST_F(FolderChooserTest, StartsAtHomeAndOkGivesTheSelectedFolder) {
  test::TempDir target;
  TfmDirectory dialog(Global, Scripted.Messages);
  const int result = ExecWith(dialog, [&] {
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Browse"));
    EXPECT_EQ(dialog.SelectedFolder(), QDir::homePath());
    EXPECT_EQ(dialog.edtFolder->text(), QDir::homePath());
    EXPECT_TRUE(dialog.btnOk->isEnabled());
    dialog.SelectFolder(QString::fromStdString(target.Path()));
    EXPECT_EQ(dialog.edtFolder->text(), QString::fromStdString(target.Path()));
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(dialog.Result(), QString::fromStdString(target.Path()));
}

// It opens on the folder in use (selected, in view), lists what was made since it last opened,
// takes a typed path and makes new folders.
TEST_F(FolderChooserTest, OpensOnTheFolderInUseAndTakesTypedAndNewFolders) {
  test::TempDir root;
  std::string deep = root.Path();
  // Twelve nested levels, each beside six siblings, put the deepest folder far down the tree, so
  // the view has to scroll to show it.
  for (int i = 0; i < 12; ++i) {
    for (int j = 0; j < 6; ++j) fs::create_directories(deep + "/sibling" + std::to_string(j));
    deep += "/level" + std::to_string(i);
  }
  fs::create_directories(deep);
  TfmDirectory dialog(Global, Scripted.Messages);
  dialog.SetStartFolder(QString::fromStdString(deep));
  ExecWith(dialog, [&] {
    EXPECT_EQ(dialog.SelectedFolder(), QString::fromStdString(deep));
    // The selected row may come into view only after more events are handled, so the test polls
    // until the row's rectangle is valid and lies inside the viewport.
    ASSERT_TRUE(test::WaitUntil([&] {
      const QRect shown =
          dialog.stview_selectdir->visualRect(dialog.stview_selectdir->currentIndex());
      return shown.isValid() && dialog.stview_selectdir->viewport()->rect().contains(shown);
    }));
    test::SaveScreenshot(&dialog, QStringLiteral("folder-chooser"));
    QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
  });
  // A folder made meanwhile is there at the next opening; a missing start opens on its parent.
  fs::create_directories(root.Path() + "/made later");
  dialog.SetStartFolder(QString::fromStdString(root.Path() + "/made later/not yet"));
  ExecWith(dialog, [&] {
    EXPECT_EQ(dialog.SelectedFolder(), QString::fromStdString(root.Path() + "/made later"));
    QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
  });
  // A typed path and Enter go there; Ok takes a typed path, and makes a missing one when asked.
  const int result = ExecWith(dialog, [&] {
    dialog.edtFolder->setFocus();
    dialog.edtFolder->selectAll();
    QTest::keyClicks(dialog.edtFolder, QString::fromStdString(root.Path() + "/sibling2"));
    QTest::keyClick(dialog.edtFolder, Qt::Key_Return);
    EXPECT_EQ(dialog.SelectedFolder(), QString::fromStdString(root.Path() + "/sibling2"));
    EXPECT_TRUE(dialog.isVisible()) << "Enter in the box goes to the folder, it does not choose";
    // New Folder makes one inside the selected folder, numbered when the name is taken.
    ASSERT_TRUE(dialog.NewFolder());
    EXPECT_EQ(dialog.SelectedFolder(),
              QString::fromStdString(root.Path() + "/sibling2/New Folder"));
    dialog.SelectFolder(QString::fromStdString(root.Path() + "/sibling2"));
    // Back in sibling2, the plain name made by the first call is taken, so this call adds "(2)"
    // and selects the new folder.
    ASSERT_TRUE(dialog.NewFolder());
    EXPECT_TRUE(fs::is_directory(root.Path() + "/sibling2/New Folder"));
    EXPECT_TRUE(fs::is_directory(root.Path() + "/sibling2/New Folder (2)"));
    EXPECT_EQ(dialog.SelectedFolder(),
              QString::fromStdString(root.Path() + "/sibling2/New Folder (2)"));
    // The single scripted answer says yes to the question about the missing typed folder. Ok then
    // creates both missing levels, and that question is the only message shown.
    Scripted.Messages.Answers = {maYes};
    dialog.edtFolder->setText(QString::fromStdString(root.Path() + "/typed/and new"));
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(dialog.Result(), QString::fromStdString(root.Path() + "/typed/and new"));
  EXPECT_TRUE(fs::is_directory(root.Path() + "/typed/and new"));
  ASSERT_EQ(Scripted.Messages.Shown.size(), 1u);
  EXPECT_EQ(Scripted.Messages.Shown[0].Icon, miQuestion);
}

TEST_F(FolderChooserTest, OkIsDisabledOnTheSystemFoldersButNotInsideThem) {
  TfmDirectory dialog(Global, Scripted.Messages);
  // show() without exec is enough here, because the Ok button's state follows each SelectFolder
  // call at once.
  dialog.show();
  dialog.SelectFolder(QStringLiteral("/proc"));
  EXPECT_FALSE(dialog.btnOk->isEnabled());
  dialog.SelectFolder(QStringLiteral("/proc/sys"));
  EXPECT_TRUE(dialog.btnOk->isEnabled());
  dialog.SelectFolder(QStringLiteral("/tmp"));
  EXPECT_TRUE(dialog.btnOk->isEnabled());
  // IsSystemFolder also matches a path that ends in a slash.
  EXPECT_TRUE(IsSystemFolder(QStringLiteral("/dev/")));
  EXPECT_FALSE(IsSystemFolder(QStringLiteral("/home")));
}

TEST_F(FolderChooserTest, AFolderOnADiscIsRefusedAndTheChooserStaysOpen) {
  TfmDirectory dialog(Global, Scripted.Messages);
  // The injected check treats only /tmp as a disc, so Ok there shows the read-only warning instead
  // of accepting.
  dialog.SetCdRomTest([](const std::string& folder) { return folder == "/tmp"; });
  bool stayedOpen = false;
  ExecWith(dialog, [&] {
    dialog.SelectFolder(QStringLiteral("/tmp"));
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    stayedOpen = dialog.isVisible();
    EXPECT_TRUE(dialog.Result().isEmpty());
    QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
  });
  EXPECT_TRUE(stayedOpen);
  ASSERT_EQ(Scripted.Messages.Shown.size(), 1u);
  // The words say why: nothing can be saved on a read-only disc or drive.
  EXPECT_EQ(Scripted.Messages.Shown[0].Text, ReadOnlyFolderText("/tmp"));
  EXPECT_NE(Scripted.Messages.Shown[0].Text.find("read-only"), std::string::npos);
  EXPECT_EQ(Scripted.Messages.Shown[0].Title, "Marten Video Converter");
  EXPECT_EQ(Scripted.Messages.Shown[0].Icon, miWarning);
  EXPECT_TRUE(dialog.Result().isEmpty());
}

TEST_F(FolderChooserTest, CancelAndEscapeGiveNoFolderEvenAfterAnEarlierChoice) {
  TfmDirectory dialog(Global, Scripted.Messages);
  // One dialog object is reused. Each Ok stores a result, and a later Cancel or Escape clears it
  // instead of keeping the earlier choice.
  ExecWith(dialog, [&] { QTest::mouseClick(dialog.btnOk, Qt::LeftButton); });
  EXPECT_FALSE(dialog.Result().isEmpty());
  ExecWith(dialog, [&] { QTest::mouseClick(dialog.btnCancel, Qt::LeftButton); });
  EXPECT_TRUE(dialog.Result().isEmpty());
  ExecWith(dialog, [&] { QTest::mouseClick(dialog.btnOk, Qt::LeftButton); });
  ExecWith(dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
  EXPECT_TRUE(dialog.Result().isEmpty());
}

TEST(IsOnCdRom, AWritableFolderIsNoDiscAndAMissingOneIsJudgedByItsParent) {
  test::TempDir dir;
  EXPECT_FALSE(IsOnCdRom(dir.Path()));
  // The missing path lies under a writable temporary folder, so it is not taken as being on a
  // disc.
  EXPECT_FALSE(IsOnCdRom(dir.File("not/made/yet")));
}

// The checks of a chosen folder, shared by the output folder and the snapshot folder.
class FolderChoiceTest : public test::TGuiTest {
 protected:
  // Choose always passes the OutPutDir key, so any stored folder lands in the settings section
  // under that name. The optional is empty whenever nothing was stored.
  TIniFile Ini = Settings();
  std::optional<QString> Choose(const QString& chosen, const QString& shown) {
    return ApplyChosenFolder(chosen, shown, Ini, "OutPutDir", Scripted.Messages);
  }
};

TEST_F(FolderChoiceTest, NothingHappensForAnEmptyOrUnchangedChoice) {
  EXPECT_FALSE(Choose(QString(), QStringLiteral("/x")));
  // The shown folder is not checked again, even when it can no longer be written.
  EXPECT_FALSE(Choose(QStringLiteral("/no/such/folder"), QStringLiteral("/no/such/folder")));
  EXPECT_TRUE(Scripted.Messages.Shown.empty());
  EXPECT_FALSE(Ini.ValueExists("settings", "OutPutDir"));
}

TEST_F(FolderChoiceTest, AShortPathIsNoValidDirectory) {
  // The short path is refused with a Warning before anything is written.
  EXPECT_FALSE(Choose(QStringLiteral("/ab"), QStringLiteral("/x")));
  EXPECT_EQ(Scripted.Messages.Texts(),
            std::vector<std::string>{"The path /ab is not a valid directory."});
  EXPECT_EQ(Scripted.Messages.Shown[0].Title, "Warning");
  EXPECT_FALSE(Ini.ValueExists("settings", "OutPutDir"));
}

TEST_F(FolderChoiceTest, AWritableFolderIsStored) {
  test::TempDir target;
  const auto shown = Choose(QString::fromStdString(target.Path()), QStringLiteral("/x"));
  ASSERT_TRUE(shown);
  EXPECT_EQ(*shown, QString::fromStdString(target.Path()));
  EXPECT_EQ(Ini.ReadString("settings", "OutPutDir", ""), target.Path());
  EXPECT_TRUE(Scripted.Messages.Shown.empty());
}

TEST_F(FolderChoiceTest, AFolderThatCannotBeWrittenGivesThePermissionMessageAndTheFallback) {
  // An unwritable choice is still handled rather than dropped. After one warning naming the login
  // user, the fallback folder is both returned for display and stored.
  const auto shown = Choose(QStringLiteral("/no/such/folder"), QStringLiteral("/x"));
  ASSERT_TRUE(shown);
  EXPECT_EQ(*shown, QString::fromStdString(FallbackFolder()));
  EXPECT_EQ(Ini.ReadString("settings", "OutPutDir", ""), FallbackFolder());
  ASSERT_EQ(Scripted.Messages.Shown.size(), 1u);
  EXPECT_EQ(Scripted.Messages.Shown[0].Text,
            "You login as " + TGlobalObject::LoginUserName() +
                " .You don't have permission to write to directory:/no/such/folder");
  EXPECT_EQ(Scripted.Messages.Shown[0].Title, "Warning");
}

// Unlike ApplyChosenFolder, the start check shows no message. It rewrites the key with the
// fallback, and the lower-case read finds that value, so key lookup here ignores case.
TEST_F(FolderChoiceTest, TheStartCheckReplacesAFolderThatCannotBeWritten) {
  test::TempDir writable;
  Ini.WriteString("settings", "SnapOutPutDir", writable.Path());
  EXPECT_EQ(WritableFolderSetting(Ini, "SnapOutPutDir"), QString::fromStdString(writable.Path()));
  Ini.WriteString("settings", "SnapOutPutDir", "/no/such/folder");
  EXPECT_EQ(WritableFolderSetting(Ini, "SnapOutPutDir"), QString::fromStdString(FallbackFolder()));
  EXPECT_EQ(Ini.ReadString("settings", "snapoutputdir", ""), FallbackFolder());
  EXPECT_TRUE(Scripted.Messages.Shown.empty());
}

}  // namespace
}  // namespace marten
