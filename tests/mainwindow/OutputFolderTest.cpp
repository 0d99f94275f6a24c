/*
 * Tests the main window's output folder box: its Browse and Open buttons and the check made on the
 * stored folder when the window first shows. The fixture stores a fresh temporary folder as
 * OutPutDir before any test calls Open(), so the box starts on that folder. Tests then queue
 * folder chooser answers, click the box's buttons and compare the edit box text, the stored
 * setting, the desktop folder list and the message list.
 */
#include "MainWindowTestSupport.h"
#include "mainwindow/OutputFolderBox.h"

namespace marten {
namespace {

class OutputFolderTest : public test::TMainWindowTest {
 protected:
  // Start is a member, so it already exists when the constructor body runs; writing the settings
  // here, before Open(), is what makes the window read Start on first show.
  OutputFolderTest() { WriteSettings("[settings]\nOutPutDir=" + Start.Path() + "\n"); }
  TOutputFolderBox& Box() { return Window->FolderBox(); }
  QString Shown() { return Box().edDirectory->text(); }
  // The answer is queued before the click because the click consumes it; an empty QString is the
  // chooser's cancel.
  void Browse(const QString& answer) {
    Scripted.Folders.Answers.push_back(answer);
    QTest::mouseClick(Box().btnBrows, Qt::LeftButton);
  }
  test::TempDir Start;
};

TEST_F(OutputFolderTest, BrowseStoresAWritableFolder) {
  Open();
  EXPECT_EQ(Shown(), QString::fromStdString(Start.Path()));
  test::TempDir chosen;
  Browse(QString::fromStdString(chosen.Path()));
  EXPECT_EQ(Scripted.Folders.ChooseCount, 1);
  // The chooser opens on the folder in use.
  EXPECT_EQ(Scripted.Folders.LastCurrent, QString::fromStdString(Start.Path()));
  EXPECT_EQ(Shown(), QString::fromStdString(chosen.Path()));
  EXPECT_EQ(Settings().ReadString("settings", "OutPutDir", ""), chosen.Path());
  EXPECT_TRUE(Scripted.Messages.Shown.empty());
}

TEST_F(OutputFolderTest, BrowseRefusals) {
  Open();
  Browse(QString());  // cancelled
  // The cancel before this shows no message and changes nothing; "/ab" gives the first message and
  // the box keeps Start.
  Browse(QStringLiteral("/ab"));
  EXPECT_EQ(Shown(), QString::fromStdString(Start.Path()));
  // A folder that does not exist gives the permission message, and the fallback folder is both
  // shown and stored.
  Browse(QStringLiteral("/no/such/folder"));
  EXPECT_EQ(Shown(), QString::fromStdString(FallbackFolder()));
  EXPECT_EQ(Settings().ReadString("settings", "OutPutDir", ""), FallbackFolder());
  ASSERT_EQ(Scripted.Messages.Shown.size(), 2u);
  EXPECT_EQ(Scripted.Messages.Shown[0].Text, "The path /ab is not a valid directory.");
  EXPECT_EQ(Scripted.Messages.Shown[1].Text,
            "You login as " + TGlobalObject::LoginUserName() +
                " .You don't have permission to write to directory:/no/such/folder");
}

TEST_F(OutputFolderTest, OpenShowsTheStoredFolderAndNothingWhenTheBoxIsEmpty) {
  Open();
  QTest::mouseClick(Box().btnOpen, Qt::LeftButton);
  EXPECT_EQ(Scripted.Desktop.Folders, QStringList{QString::fromStdString(Start.Path())});
  Box().edDirectory->clear();
  QTest::mouseClick(Box().btnOpen, Qt::LeftButton);
  // The box was cleared, so the second click opens nothing and the list keeps its single entry.
  EXPECT_EQ(Scripted.Desktop.Folders.size(), 1);
}

TEST_F(OutputFolderTest, AStoredFolderThatCannotBeWrittenIsReplacedAtStart) {
  // This OutPutDir cannot be written, so Open() silently swaps in the fallback folder, while
  // SnapOutPutDir stays on Start.
  WriteSettings("[settings]\nOutPutDir=/proc/marten\nSnapOutPutDir=" + Start.Path() + "\n");
  Open();
  EXPECT_EQ(Shown(), QString::fromStdString(FallbackFolder()));
  EXPECT_EQ(Settings().ReadString("settings", "OutPutDir", ""), FallbackFolder());
  EXPECT_EQ(Settings().ReadString("settings", "SnapOutPutDir", ""), Start.Path());
  EXPECT_TRUE(Scripted.Messages.Shown.empty());
}

}  // namespace
}  // namespace marten
