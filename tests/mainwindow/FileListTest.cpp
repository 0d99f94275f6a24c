#include <QHeaderView>
#include <QMimeData>
#include <QToolButton>
#include <QUrl>

#include "MainWindowTestSupport.h"
#include "mainwindow/OpenFilters.h"
#include "mainwindow/PreviewPane.h"

namespace marten {
namespace {

class FileListTest : public test::TMainWindowTest {
 protected:
  FileListTest() {
    std::filesystem::create_directories(Out());
    WriteSettings("[settings]\nOutPutDir=" + Out() + "\nFormatCode=2602\n");
  }
  std::string Out() const { return Home.File("out"); }
  void ClickRow(int row) {
    const QRect rect = List().visualRect(Files().index(row, fcLength));
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, rect.center());
  }
};

TEST_F(FileListTest, AFileThatCannotBeOpenedIsSkippedWithoutAMessage) {
  Open();
  AddThroughDialog({Clip("clip.avi"), Broken("broken.avi"), Clip("talk.avi")});
  ASSERT_EQ(Files().Count(), 2);
  EXPECT_EQ(Files().Record(0)->AddIndex, 0);
  EXPECT_EQ(Files().Record(1)->AddIndex, 2);
  EXPECT_TRUE(Scripted.Messages.Shown.empty());
  EXPECT_EQ(Window->CCAVC().TasksCount(), 0);  // rows have no task between batches

  const TlvFilesRecord& r = *Files().Record(0);
  EXPECT_EQ(r.SourceFile, Media() + "/clip.avi");
  EXPECT_EQ(r.DestFile, Out() + "/clip_(new)_ipod.mp4");
  EXPECT_EQ(r.DurationSec, 1);
  EXPECT_EQ(r.TrimStart, 0);
  EXPECT_EQ(r.TrimLength, 0);
  EXPECT_EQ(r.ZoomMode, "lbox");
  EXPECT_EQ(r.CropTop + r.CropLeft + r.CropBottom + r.CropRight, 0);
  EXPECT_EQ(r.CropUpView + r.CropLeftView + r.CropDownView + r.CropRightView, 0);
  EXPECT_TRUE(r.WaterMarks.empty());
  EXPECT_EQ(r.Brightness, 255);
  EXPECT_EQ(r.Contrast, 0);
  EXPECT_EQ(r.Saturation, 255);
  EXPECT_EQ(r.Exposure, 0);
  EXPECT_FALSE(r.ProcessText);
  EXPECT_FALSE(r.ProcessImage);
  EXPECT_TRUE(IsNeutral(r));

  EXPECT_EQ(Files().Caption(0), QString::fromStdString(r.SourceFile));
  EXPECT_EQ(Files().Text(0, fcLength), QStringLiteral("1"));
  EXPECT_EQ(Files().Text(0, fcTrimmedLength), QStringLiteral("1"));
  EXPECT_EQ(Files().Text(0, fcDestination), QStringLiteral("clip_(new)_ipod.mp4"));
  EXPECT_EQ(Files().Text(1, fcDestination), QStringLiteral("talk_(new)_ipod.mp4"));
  EXPECT_EQ(Files().Text(0, fcProgress), QString());
  EXPECT_TRUE(Files().Checked(0));
  EXPECT_TRUE(Files().Checked(1));
  EXPECT_EQ(List().SelectedRow(), 0);
  EXPECT_EQ(List().currentIndex().row(), 0);
  EXPECT_TRUE(Window->btnStart->isEnabled());
  EXPECT_TRUE(Window->btnRemove->isEnabled());
  EXPECT_TRUE(Window->btnClear->isEnabled());

  // The report view: five columns with their captions and widths.
  EXPECT_FALSE(List().isHeaderHidden());
  const char* captions[] = {"Source", "Length", "Trimmed Length", "Destination File", "Progress"};
  const int widths[] = {140, 65, 90, 120, 60};
  EXPECT_EQ(List().ColumnWidth(fcSource), 140);
  ASSERT_EQ(Files().columnCount(), 5);
  for (int c = 0; c < 5; ++c) {
    EXPECT_EQ(Files().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(),
              QLatin1String(captions[c]));
    // Its width, or more when its caption would be cut.
    EXPECT_EQ(List().columnWidth(c), List().ColumnWidth(c));
    EXPECT_GE(List().columnWidth(c), widths[c]);
  }
}

TEST_F(FileListTest, TheSameFileIsAddedOnceButAnotherLetterCaseIsAnotherFile) {
  Open();
  const QString lower = Clip("clip.avi");
  const QString upper = Clip("CLIP.avi");
  AddThroughDialog({lower});
  AddThroughDialog({lower, upper});
  ASSERT_EQ(Files().Count(), 2);
  EXPECT_EQ(Files().Caption(1), upper);
  EXPECT_EQ(Files().Record(1)->AddIndex, 1);
}

TEST_F(FileListTest, ProposedNamesAreNumberedPastExistingFiles) {
  test::WriteFile(Out() + "/clip_(new)_ipod.mp4", "");
  Settings().WriteInteger("settings", "FormatCode", 2604);  // an AVI profile: still "_ipod."
  Open();
  AddThroughDialog({Clip("clip.avi")});
  EXPECT_EQ(Files().Text(0, fcDestination), QStringLiteral("clip_(new)_ipod.avi"));
  Settings().WriteInteger("settings", "FormatCode", 2602);
  AddThroughDialog({Clip("clip2.avi"), CopyAs(Media() + "/clip.avi", "sub-clip.avi")});
  EXPECT_EQ(Files().Text(1, fcDestination), QStringLiteral("clip2_(new)_ipod.mp4"));
  Window->btnClearClick();
  AddThroughDialog({QString::fromStdString(Media() + "/clip.avi")});
  EXPECT_EQ(Files().Text(0, fcDestination), QStringLiteral("clip_(new_1)_ipod.mp4"));
  EXPECT_EQ(Files().Record(0)->DestFile, Out() + "/clip_(new_1)_ipod.mp4");
}

TEST_F(FileListTest, LengthIsInWholeSecondsRoundedDown) {
  Open();
  const std::string tone =
      test::MakeMedia("mw-tone-59.9.wav",
                      "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=59.9 -c:a pcm_u8");
  AddThroughDialog({CopyAs(tone, "tone.wav")});
  ASSERT_EQ(Files().Count(), 1);
  EXPECT_EQ(Files().Text(0, fcLength), QStringLiteral("59"));
  EXPECT_EQ(Files().Record(0)->DurationSec, 59);
}

TEST_F(FileListTest, FoldersInTheSelectionAreSkippedAndCancelAddsNothing) {
  Open();
  AddThroughDialog({QString::fromStdString(Media()), Clip("clip.avi")});
  ASSERT_EQ(Files().Count(), 1);
  EXPECT_EQ(Files().Record(0)->AddIndex, 1);
  QTest::mouseClick(Window->btnAdd, Qt::LeftButton);  // no selection scripted: Cancel
  EXPECT_EQ(Scripted.Dialogs.OpenCount, 2);
  EXPECT_EQ(Files().Count(), 1);
}

TEST_F(FileListTest, TheOpenDialogOffersEveryFileType) {
  Open();
  QTest::mouseClick(Window->btnAdd, Qt::LeftButton);
  const auto& filters = Scripted.Dialogs.LastFilters;
  ASSERT_EQ(filters.size(), 36u);
  EXPECT_EQ(filters.front().Description, QStringLiteral("All Supported Video Formats"));
  EXPECT_EQ(filters.front().Patterns.size(), 24);
  EXPECT_EQ(filters[1].Patterns.size(), 21);
  EXPECT_EQ(filters[20].Description, QStringLiteral("Maceomeida Flash files (*.swf)"));
  EXPECT_EQ(filters[33].Patterns, (QStringList{"*.ra", "*.ram"}));
  EXPECT_EQ(filters.back().Description, QStringLiteral("All files (*.*)"));
  EXPECT_TRUE(IsSupportedMediaFile(QStringLiteral("/x/a.MkV")));
  EXPECT_FALSE(IsSupportedMediaFile(QStringLiteral("/x/a.txt")));
}

TEST_F(FileListTest, RemovingKeepsASelectionAndTheLastRowLeavesThePlainView) {
  Open();
  AddThroughDialog({Clip("a.avi"), Clip("b.avi"), Clip("c.avi")});
  ASSERT_EQ(Files().Count(), 3);
  ClickRow(2);
  EXPECT_EQ(List().SelectedRow(), 2);
  QTest::mouseClick(Window->btnRemove, Qt::LeftButton);
  ASSERT_EQ(Files().Count(), 2);
  EXPECT_EQ(List().SelectedRow(), 1);  // the new last row
  EXPECT_EQ(Files().Caption(1), QString::fromStdString(Media() + "/b.avi"));
  ClickRow(0);
  QTest::keyClick(&List(), Qt::Key_Delete);
  ASSERT_EQ(Files().Count(), 1);
  EXPECT_EQ(List().SelectedRow(), 0);  // the row that took its place
  QTest::mouseClick(Window->btnRemove, Qt::LeftButton);
  EXPECT_EQ(Files().Count(), 0);
  EXPECT_EQ(Files().columnCount(), 0);
  EXPECT_TRUE(List().isHeaderHidden());
  EXPECT_TRUE(Window->Preview().PlayerStopped());
  EXPECT_FALSE(Window->btnRemove->isEnabled());
  QTest::mouseClick(Window->btnRemove, Qt::LeftButton);  // nothing selected: nothing happens
  EXPECT_EQ(Files().Count(), 0);
}

TEST_F(FileListTest, ClearEmptiesTheListAndItsTasks) {
  Open();
  Window->btnClearClick();  // empty: nothing happens
  AddThroughDialog({Clip("a.avi"), Clip("b.avi")});
  QTest::mouseClick(Window->btnClear, Qt::LeftButton);
  EXPECT_EQ(Files().Count(), 0);
  EXPECT_EQ(Files().columnCount(), 0);
  EXPECT_EQ(Window->CCAVC().TasksCount(), 0);
  EXPECT_TRUE(List().isHeaderHidden());
}

TEST_F(FileListTest, PreviousAndNextFollowTheClickedRow) {
  Open();
  AddThroughDialog({Clip("a.avi"), Clip("b.avi"), Clip("c.avi")});
  TPreviewPane& pane = Window->Preview();
  ClickRow(0);
  EXPECT_FALSE(pane.imgbtnPre->isEnabled());
  EXPECT_TRUE(pane.imgbtnNext->isEnabled());
  ClickRow(1);
  EXPECT_TRUE(pane.imgbtnPre->isEnabled());
  EXPECT_TRUE(pane.imgbtnNext->isEnabled());
  ClickRow(2);
  EXPECT_TRUE(pane.imgbtnPre->isEnabled());
  EXPECT_FALSE(pane.imgbtnNext->isEnabled());
}

TEST_F(FileListTest, CheckBoxesToggleByMouseAndSpace) {
  Open();
  AddThroughDialog({Clip("a.avi"), Clip("b.avi")});
  const QRect box = CheckBoxRect(List().visualRect(Files().index(1, fcSource)));
  QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, box.center());
  EXPECT_FALSE(Files().Checked(1));
  EXPECT_EQ(Files().CheckedCount(), 1);
  QTest::keyClick(&List(), Qt::Key_Space);
  EXPECT_TRUE(Files().Checked(1));
  ClickRow(0);  // a click beside the box selects without checking
  EXPECT_TRUE(Files().Checked(0));
}

TEST_F(FileListTest, KeysOpenTheDialogAndPlayTheRow) {
  Open();
  QTest::keyClick(Window.get(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(Scripted.Dialogs.OpenCount, 1);
  AddThroughDialog({Clip("a.avi"), Clip("b.avi")});
  QSignalSpy play(Window.get(), &TfrmMain::playRequested);
  ClickRow(1);
  QTest::keyClick(&List(), Qt::Key_Return);
  ASSERT_EQ(play.count(), 1);
  EXPECT_EQ(play.front().at(0).toInt(), 1);
  QTest::mouseDClick(List().viewport(), Qt::LeftButton, {},
                     List().visualRect(Files().index(0, fcLength)).center());
  ASSERT_EQ(play.count(), 2);
  EXPECT_EQ(play.back().at(0).toInt(), 0);
}

TEST_F(FileListTest, DroppedFilesAndFoldersAreAddedByTheSameRules) {
  Open();
  const QString single = Clip("single.avi");
  std::filesystem::create_directories(Media() + "/folder/deeper");
  CopyAs(ShortClip(), "folder/b.avi");
  CopyAs(ShortClip(), "folder/deeper/a.MKV");
  test::WriteFile(Media() + "/folder/notes.txt", "not media");
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(single),
                QUrl::fromLocalFile(QString::fromStdString(Media() + "/folder")),
                QUrl::fromLocalFile(single)});
  QSignalSpy done(&Window->Adder(), &TFileAdder::selectionDone);
  QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, {});
  QCoreApplication::sendEvent(List().viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, {});
  QCoreApplication::sendEvent(List().viewport(), &drop);
  ASSERT_TRUE(done.wait(20000));
  ASSERT_EQ(Files().Count(), 3);
  EXPECT_EQ(Files().Caption(0), single);
  EXPECT_EQ(Files().Caption(1), QString::fromStdString(Media() + "/folder/b.avi"));
  EXPECT_EQ(Files().Caption(2), QString::fromStdString(Media() + "/folder/deeper/a.MKV"));
}

TEST_F(FileListTest, AnErrorWhileAddingTheLastFileStillEndsTheSelection) {
  Open();
  Settings().WriteString("settings", "OutPutDir", "/proc/marten-cannot-be-made");
  Scripted.Messages.Answerer = [](const TMessage&) -> TMessageAnswer {
    throw std::runtime_error("the message box failed");
  };
  QSignalSpy idle(&Window->Adder(), &TFileAdder::idle);
  Window->AddFiles({Clip("a.avi")});
  ASSERT_TRUE(idle.wait(10000));
  EXPECT_FALSE(Window->Adder().Busy());
  Scripted.Messages.Answerer = nullptr;
  AddThroughDialog({Clip("b.avi")});
  EXPECT_EQ(Files().Count(), 1);
}

TEST_F(FileListTest, FilesNamedOnTheCommandLineAreAdded) {
  Open();
  QSignalSpy done(&Window->Adder(), &TFileAdder::selectionDone);
  Window->AddFiles({Clip("a.avi"), Broken("b.avi")});
  ASSERT_TRUE(done.wait(20000));
  EXPECT_EQ(Files().Count(), 1);
}

TEST_F(FileListTest, AddingLetsTheWindowWorkBetweenFiles) {
  Open();
  QStringList many;
  for (int i = 0; i < 6; ++i) many << Clip("m" + std::to_string(i) + ".avi");
  QSignalSpy rows(&Window->Adder(), &TFileAdder::rowAdded);
  Window->AddFiles(many);
  EXPECT_EQ(rows.count(), 0);  // nothing is probed before the event loop runs
  ASSERT_TRUE(rows.wait(10000));
  EXPECT_LT(rows.count(), 6);  // one file per turn of the event loop
  EXPECT_TRUE(Window->Adder().Busy());
  // Clear forgets what is still waiting.
  Window->btnClearClick();
  EXPECT_FALSE(Window->Adder().Busy());
  QTest::qWait(50);
  EXPECT_EQ(Files().Count(), 0);
}

TEST(FileRows, ColoursAndCheckBoxGeometry) {
  EXPECT_EQ(RowLook(0, false, false).Fill, QColor(Qt::white));
  EXPECT_EQ(RowLook(1, false, false).Fill, QColor(0xE2, 0xE6, 0xF6));
  EXPECT_FALSE(RowLook(1, false, true).Frame.isValid());
  EXPECT_EQ(RowLook(2, true, true).Fill, QColor(0xB9, 0xCC, 0xEC));
  EXPECT_EQ(RowLook(2, true, true).Frame, QColor(0x7A, 0xA0, 0xDA));
  EXPECT_EQ(RowLook(3, true, false).Fill, QColor(0xE5, 0xEC, 0xF8));
  EXPECT_EQ(RowLook(3, true, false).Frame, QColor(0x98, 0xB5, 0xE2));
  const QRect box = CheckBoxRect(QRect(10, 40, 140, 20));
  EXPECT_EQ(box, QRect(12, 44, 12, 12));
  const auto tick = CheckTick(box);
  EXPECT_EQ(tick[0], QPoint(14, 48));
  EXPECT_EQ(tick[1], QPoint(16, 53));
  EXPECT_EQ(tick[2], QPoint(21, 47));
}

TEST_F(FileListTest, ThreeFilesScreenshot) {
  Open();
  AddThroughDialog({Clip("holiday at the sea in summer with a very long name.avi"),
                    Clip("talk.avi"), Clip("party.avi")});
  const QRect box = CheckBoxRect(List().visualRect(Files().index(2, fcSource)));
  QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, box.center());
  ClickRow(1);
  Files().SetProgressText(0, QStringLiteral("100%"));
  test::SaveScreenshot(Window.get(), QStringLiteral("mainwindow-three-files"));
  // What the picture shows: the third row's box cleared by its click, the second row selected
  // and drawn so, the first one's progress.
  ASSERT_EQ(Files().Count(), 3);
  EXPECT_TRUE(Files().Checked(0));
  EXPECT_TRUE(Files().Checked(1));
  EXPECT_FALSE(Files().Checked(2));
  EXPECT_EQ(List().SelectedRow(), 1);
  const QImage shot = List().viewport()->grab().toImage();
  const auto fillOf = [&](int row) {
    const QRect line = List().visualRect(Files().index(row, fcSource));
    return shot.pixelColor(line.right() - 3, line.top() + 3);
  };
  const QColor selected = fillOf(1);
  EXPECT_TRUE(selected == RowLook(1, true, true).Fill || selected == RowLook(1, true, false).Fill)
      << selected.name().toStdString();
  EXPECT_EQ(fillOf(0), RowLook(0, false, false).Fill);
  EXPECT_EQ(fillOf(2), RowLook(2, false, false).Fill);
}

}  // namespace
}  // namespace marten
