/*
 * Exercises the main window's file list from the outside: files reach it through a scripted open
 * dialog, a drop on the list or AddFiles, and the tests check the rows and records that result,
 * the proposed destination names, the one message naming refused files, selection, check boxes,
 * removal and clearing. The fixture writes a settings file with an output folder and a format code
 * before each test, and each test then calls Open() to build the window and drives it. AddFiles
 * probes files across turns of the event loop, so tests that call it directly wait on the adder's
 * selectionDone, idle or rowAdded signals. RefusedFilesText, ShortenedPath, RowLook and
 * CheckBoxRect are also tested on their own, without a window.
 */
#include <sys/stat.h>

#include <QApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QMimeData>
#include <QToolButton>
#include <QUrl>

#include "MainWindowTestSupport.h"
#include "mainwindow/OpenFilters.h"
#include "mainwindow/PreviewPane.h"

namespace marten {
namespace {

// Every test starts with an existing output folder under the home directory and format code 2602
// in the settings, so proposed destinations land in Out() and carry that profile's "_ipod.mp4"
// ending.
class FileListTest : public test::TMainWindowTest {
 protected:
  // The folder is created before the settings name it, so the window finds OutPutDir already there
  // when it opens.
  FileListTest() {
    std::filesystem::create_directories(Out());
    WriteSettings("[settings]\nOutPutDir=" + Out() + "\nFormatCode=2602\n");
  }
  // Out() is the destination folder that the settings name, used to build the expected DestFile
  // paths.
  std::string Out() const { return Home.File("out"); }
  // Clicks the middle of the Length cell, away from the check box drawn in the Source cell, so the
  // row is selected without its box being toggled.
  void ClickRow(int row) {
    const QRect rect = List().visualRect(Files().index(row, fcLength));
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, rect.center());
  }
};

// The unreadable middle file leaves no row, but AddIndex keeps each file's position in the
// selection, so the rows read 0 and 2 rather than 0 and 1.
TEST_F(FileListTest, AFileThatCannotBeOpenedIsSkippedAndNamed) {
  Open();
  AddThroughDialog({Clip("clip.avi"), Broken("broken.avi"), Clip("talk.avi")});
  ASSERT_EQ(Files().Count(), 2);
  EXPECT_EQ(Files().Record(0)->AddIndex, 0);
  EXPECT_EQ(Files().Record(1)->AddIndex, 2);
  ASSERT_EQ(Scripted.Messages.Shown.size(), 1u);
  EXPECT_NE(Scripted.Messages.Shown[0].Text.find("broken.avi: not a video or sound file"),
            std::string::npos)
      << Scripted.Messages.Shown[0].Text;
  EXPECT_EQ(Window->CCAVC().TasksCount(), 0);  // rows have no task between batches

  // A fresh row's record: a whole-second duration, no trim, "lbox" zoom, no crop in either set of
  // fields, no watermarks, brightness and saturation at 255 with contrast and exposure at 0, and
  // no text or image processing.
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

  // Caption is the full source path, while the Destination column shows only the file name;
  // Trimmed Length equals Length because nothing is trimmed, and Progress stays empty until a
  // conversion runs.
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
  // Expected captions and minimum widths, both in column order from fcSource to fcProgress.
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

// A path already in the list is passed over when it is chosen again, but "CLIP.avi" differs from
// "clip.avi" and gets its own row.
TEST_F(FileListTest, TheSameFileIsAddedOnceButAnotherLetterCaseIsAnotherFile) {
  Open();
  const QString lower = Clip("clip.avi");
  const QString upper = Clip("CLIP.avi");
  AddThroughDialog({lower});
  AddThroughDialog({lower, upper});
  ASSERT_EQ(Files().Count(), 2);
  EXPECT_EQ(Files().Caption(1), upper);
  // AddIndex counts within a single selection: upper was the second file of the second dialog, so
  // it reads 1.
  EXPECT_EQ(Files().Record(1)->AddIndex, 1);
}

// A file already in the output folder pushes the proposed name to the next number, but only when
// the names would match exactly.
TEST_F(FileListTest, ProposedNamesAreNumberedPastExistingFiles) {
  // Occupies the name that clip.avi would get under format 2602.
  test::WriteFile(Out() + "/clip_(new)_ipod.mp4", "");
  Settings().WriteInteger("settings", "FormatCode", 2604);  // an AVI profile: still "_ipod."
  Open();
  AddThroughDialog({Clip("clip.avi")});
  // Under the AVI profile the proposal ends in .avi, so the existing .mp4 is no obstacle and no
  // number is added.
  EXPECT_EQ(Files().Text(0, fcDestination), QStringLiteral("clip_(new)_ipod.avi"));
  Settings().WriteInteger("settings", "FormatCode", 2602);
  AddThroughDialog({Clip("clip2.avi"), CopyAs(Media() + "/clip.avi", "sub-clip.avi")});
  EXPECT_EQ(Files().Text(1, fcDestination), QStringLiteral("clip2_(new)_ipod.mp4"));
  // Clear lets clip.avi be added again, since while its row stood a second copy would have been
  // passed over as a duplicate.
  Window->btnClearClick();
  AddThroughDialog({QString::fromStdString(Media() + "/clip.avi")});
  // Now the .mp4 name is taken on disk, so the proposal goes to "new_1".
  EXPECT_EQ(Files().Text(0, fcDestination), QStringLiteral("clip_(new_1)_ipod.mp4"));
  EXPECT_EQ(Files().Record(0)->DestFile, Out() + "/clip_(new_1)_ipod.mp4");
}

// A tone of 59.9 seconds shows as 59, not 60: the fraction is dropped, not rounded.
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

// The media folder in the selection is skipped without a row or a message; AddIndex 1 shows that
// the clip's place in the selection is still counted.
TEST_F(FileListTest, FoldersInTheSelectionAreSkippedAndCancelAddsNothing) {
  Open();
  AddThroughDialog({QString::fromStdString(Media()), Clip("clip.avi")});
  ASSERT_EQ(Files().Count(), 1);
  EXPECT_EQ(Files().Record(0)->AddIndex, 1);
  QTest::mouseClick(Window->btnAdd, Qt::LeftButton);  // no selection scripted: Cancel
  // Two openings: the one made by AddThroughDialog and the cancelled one from the click.
  EXPECT_EQ(Scripted.Dialogs.OpenCount, 2);
  EXPECT_EQ(Files().Count(), 1);
}

// Thirty-six filters: the first gathers 24 patterns, the last matches every file;
// IsSupportedMediaFile ignores letter case in the extension, so "MkV" is accepted.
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

// After a removal the selection moves to the row now at that place, or to the new last row when
// the last one went; removing the final row hides the header, drops the columns to zero, stops the
// player and disables Remove.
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
  // The Delete key removes the selected row just as the Remove button does.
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

// Clear on an empty list does nothing; after rows were added it removes every row and every task
// and returns to the plain view with no columns.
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

// Previous is disabled on the first row and Next on the last, following whichever row was clicked
// last.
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

// A click inside the check box unchecks row 1, leaving one of the two rows checked.
TEST_F(FileListTest, CheckBoxesToggleByMouseAndSpace) {
  Open();
  AddThroughDialog({Clip("a.avi"), Clip("b.avi")});
  const QRect box = CheckBoxRect(List().visualRect(Files().index(1, fcSource)));
  QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, box.center());
  EXPECT_FALSE(Files().Checked(1));
  EXPECT_EQ(Files().CheckedCount(), 1);
  // Space toggles the current row, which the click on its box made row 1.
  QTest::keyClick(&List(), Qt::Key_Space);
  EXPECT_TRUE(Files().Checked(1));
  ClickRow(0);  // a click beside the box selects without checking
  EXPECT_TRUE(Files().Checked(0));
}

// Ctrl+O opens the dialog; with no selection scripted, that opening adds nothing.
TEST_F(FileListTest, KeysOpenTheDialogAndPlayTheRow) {
  Open();
  QTest::keyClick(Window.get(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(Scripted.Dialogs.OpenCount, 1);
  AddThroughDialog({Clip("a.avi"), Clip("b.avi")});
  // playRequested carries the row index as its first argument.
  QSignalSpy play(Window.get(), &TfrmMain::playRequested);
  ClickRow(1);
  // Return plays the current row, here row 1 from the click; a double-click then plays the row
  // under the pointer, here row 0.
  QTest::keyClick(&List(), Qt::Key_Return);
  ASSERT_EQ(play.count(), 1);
  EXPECT_EQ(play.front().at(0).toInt(), 1);
  QTest::mouseDClick(List().viewport(), Qt::LeftButton, {},
                     List().visualRect(Files().index(0, fcLength)).center());
  ASSERT_EQ(play.count(), 2);
  EXPECT_EQ(play.back().at(0).toInt(), 0);
}

// A drop goes through the same rules as the dialog: the folder is walked into its subfolder,
// notes.txt is left out, the ".MKV" extension is accepted in capitals, and the second URL naming
// single.avi adds no second row.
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
  // The enter event is sent first, as in a real drag, and the list must accept it for the drop to
  // be meaningful.
  QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, {});
  QCoreApplication::sendEvent(List().viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, {});
  QCoreApplication::sendEvent(List().viewport(), &drop);
  // Rows come from probing across event-loop turns, so the test waits for selectionDone rather
  // than reading the list at once.
  ASSERT_TRUE(done.wait(20000));
  ASSERT_EQ(Files().Count(), 3);
  EXPECT_EQ(Files().Caption(0), single);
  EXPECT_EQ(Files().Caption(1), QString::fromStdString(Media() + "/folder/b.avi"));
  EXPECT_EQ(Files().Caption(2), QString::fromStdString(Media() + "/folder/deeper/a.MKV"));
}

// Even when showing a message throws while the last file is being added, the adder must become
// idle and stop being Busy, so a later selection still works.
TEST_F(FileListTest, AnErrorWhileAddingTheLastFileStillEndsTheSelection) {
  Open();
  // A folder under /proc that cannot be created, together with an answerer that throws, makes any
  // message shown during this add fail.
  Settings().WriteString("settings", "OutPutDir", "/proc/marten-cannot-be-made");
  Scripted.Messages.Answerer = [](const TMessage&) -> TMessageAnswer {
    throw std::runtime_error("the message box failed");
  };
  QSignalSpy idle(&Window->Adder(), &TFileAdder::idle);
  Window->AddFiles({Clip("a.avi")});
  ASSERT_TRUE(idle.wait(10000));
  EXPECT_FALSE(Window->Adder().Busy());
  // Restoring the answerer lets the next add show its messages normally.
  Scripted.Messages.Answerer = nullptr;
  AddThroughDialog({Clip("b.avi")});
  EXPECT_EQ(Files().Count(), 1);
}

// Every file that cannot become a row is named with its reason, all in one message once the
// selection is handled; folders and rows already there are passed over without a word.
TEST_F(FileListTest, RefusedFilesAreNamedWithTheirReasonsInOneMessage) {
  Open();
  const QString clip = Clip("good.avi");
  test::WriteFile(Media() + "/empty.mp4", "");
  // 64 KiB of bytes computed from their index, so the file is not empty yet cannot be read as
  // media.
  std::string noise(64 * 1024, '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919u) >> 3);
  test::WriteFile(Media() + "/noise.avi", noise);
  test::WriteFile(Media() + "/words.srt", "1\n00:00:00,000 --> 00:00:01,000\nhello\n\n");
  // A container made from the subtitle file alone, holding no video or audio stream.
  const QString subtitles = CopyAs(
      test::MakeMedia("subtitles-only.mkv", "-i " + test::ShellQuote(Media() + "/words.srt")),
      "subtitles.mkv");
  const std::string fifo = Media() + "/pipe.avi";
  // A named pipe with a video extension exercises the "not a plain file" refusal; ASSERT stops the
  // test if the pipe cannot be made.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directories(Media() + "/a folder");
  // good.avi is added first, so in the second selection it is already a row and is passed over
  // without a word.
  AddThroughDialog({clip});
  const QStringList selection{clip,
                              QString::fromStdString(Media() + "/empty.mp4"),
                              QString::fromStdString(Media() + "/noise.avi"),
                              subtitles,
                              QString::fromStdString(fifo),
                              QString::fromStdString(Media() + "/a folder"),
                              QString::fromStdString(Media() + "/gone.avi")};
  AddThroughDialog(selection);
  EXPECT_EQ(Files().Count(), 1);
  ASSERT_EQ(Scripted.Messages.Shown.size(), 1u);
  const std::string text = Scripted.Messages.Shown[0].Text;
  EXPECT_EQ(Scripted.Messages.Shown[0].Title, "Marten Video Converter");
  EXPECT_EQ(Scripted.Messages.Shown[0].Icon, miWarning);
  // Seven entries in the selection, less the existing row and the folder, leave the 5 refused
  // files counted here.
  EXPECT_NE(text.find("These 5 files were not added"), std::string::npos) << text;
  for (const char* line : {"empty.mp4: the file is empty",
                           "noise.avi: not a video or sound file this program can read",
                           "subtitles.mkv: it holds no picture and no sound",
                           "pipe.avi: not a plain file", "gone.avi: the file is not there"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  for (const char* quiet : {"good.avi", "a folder"}) {
    EXPECT_EQ(text.find(quiet), std::string::npos) << quiet;
  }
  // The log names the whole paths.
  EXPECT_TRUE(test::WaitUntil([&] {
    return Window->mmoLog->toPlainText().contains(
        QString::fromStdString(Media() + "/noise.avi was not added"));
  }));
  // The box as the program's message service shows it.
  QMessageBox box(QMessageBox::Warning, QString::fromStdString(Scripted.Messages.Shown[0].Title),
                  QString::fromStdString(text), QMessageBox::Ok, Window.get());
  // The box must be shown and exposed before it can be captured.
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  test::SaveScreenshot(&box, QStringLiteral("refused-files-message"));
}

// With a limit of 12, the first twelve entries (f0 to f11) are listed and the remaining 20 - 12 =
// 8 are only counted; a single entry gets the singular heading and a blank line before it.
TEST(RefusedFiles, AMessageOfManyNamesTheFirstAndCountsTheRest) {
  QStringList refused;
  for (int i = 0; i < 20; ++i) refused << QStringLiteral("f%1.avi: the file is empty").arg(i);
  const QString text = RefusedFilesText(refused, 12);
  EXPECT_TRUE(text.startsWith(QStringLiteral("These 20 files were not added:")));
  EXPECT_TRUE(text.contains(QStringLiteral("f11.avi")));
  EXPECT_FALSE(text.contains(QStringLiteral("f12.avi")));
  EXPECT_TRUE(text.contains(QStringLiteral("and 8 more")));
  EXPECT_EQ(RefusedFilesText({QStringLiteral("a.avi: the file is empty")}),
            QStringLiteral("This file was not added:\n\na.avi: the file is empty"));
}

// AddFiles, used for names given on the command line, skips the broken file as the dialog does,
// and finishes by emitting selectionDone.
TEST_F(FileListTest, FilesNamedOnTheCommandLineAreAdded) {
  Open();
  QSignalSpy done(&Window->Adder(), &TFileAdder::selectionDone);
  Window->AddFiles({Clip("a.avi"), Broken("b.avi")});
  ASSERT_TRUE(done.wait(20000));
  EXPECT_EQ(Files().Count(), 1);
}

// Adding does not block the window: probing starts only once the event loop runs and goes on
// across several turns.
TEST_F(FileListTest, AddingLetsTheWindowWorkBetweenFiles) {
  Open();
  QStringList many;
  for (int i = 0; i < 6; ++i) many << Clip("m" + std::to_string(i) + ".avi");
  QSignalSpy rows(&Window->Adder(), &TFileAdder::rowAdded);
  Window->AddFiles(many);
  EXPECT_EQ(rows.count(), 0);  // nothing is probed before the event loop runs
  ASSERT_TRUE(rows.wait(10000));
  // After the first rowAdded, some of the six files must still be waiting.
  EXPECT_LT(rows.count(), 6);  // one file per turn of the event loop
  EXPECT_TRUE(Window->Adder().Busy());
  // Clear forgets what is still waiting.
  Window->btnClearClick();
  EXPECT_FALSE(Window->Adder().Busy());
  // Waiting lets any probe still queued run, so a row that arrived after Clear would show up in
  // the count.
  QTest::qWait(50);
  EXPECT_EQ(Files().Count(), 0);
}

// ShortenedPath returns the path whole when it fits, or else a leading ellipsis followed by "/"
// and the file name, within the width; the third width leaves room for the name plus an ellipsis,
// a slash and one more character.
TEST(FileRows, LongPathsKeepTheirFileNames) {
  const QFontMetrics m(QApplication::font());
  const QString path = QStringLiteral("/home/someone/Videos/holidays/2024/at the sea/clip-17.avi");
  const QString name = QStringLiteral("clip-17.avi");
  const QString ellipsis(QChar(0x2026));
  const int whole = m.horizontalAdvance(path);
  const int nameWidth = m.horizontalAdvance(name);
  EXPECT_EQ(ShortenedPath(path, m, whole), path);
  // One pixel short, half the width, and just enough for the name: each result must fit and keep
  // "/clip-17.avi".
  for (int width : {whole - 1, whole / 2, nameWidth + m.horizontalAdvance(ellipsis + "/x")}) {
    const QString shown = ShortenedPath(path, m, width);
    EXPECT_TRUE(shown.startsWith(ellipsis)) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("/") + name)) << shown.toStdString();
    EXPECT_LE(m.horizontalAdvance(shown), width) << shown.toStdString();
  }
  // Narrower than the name: its start and its type stay.
  const QString squeezed = ShortenedPath(path, m, nameWidth - 2);
  EXPECT_TRUE(squeezed.startsWith(QStringLiteral("cl"))) << squeezed.toStdString();
  EXPECT_TRUE(squeezed.endsWith(QStringLiteral("avi"))) << squeezed.toStdString();
  EXPECT_TRUE(squeezed.contains(ellipsis));
  EXPECT_EQ(ShortenedPath(QStringLiteral("plain name.avi"), m, 1000),
            QStringLiteral("plain name.avi"));
}

// The tooltips hold the full source and destination paths; the shortened Source text must still
// tell apart two names that differ only near their end.
TEST_F(FileListTest, RowsOfOneFolderAreToldApartAndTheTooltipHasTheWholePath) {
  Open();
  AddThroughDialog({Clip("a rather long name of the first holiday film, part one.avi"),
                    Clip("a rather long name of the first holiday film, part two.avi")});
  ASSERT_EQ(Files().Count(), 2);
  for (int row = 0; row < 2; ++row) {
    EXPECT_EQ(Files().data(Files().index(row, fcSource), Qt::ToolTipRole).toString(),
              Files().Caption(row));
    EXPECT_EQ(Files().data(Files().index(row, fcDestination), Qt::ToolTipRole).toString(),
              QString::fromStdString(Files().Record(row)->DestFile));
  }
  // What the narrow column shows differs between the rows and ends with each name.
  const int width = List().columnWidth(fcSource) - 30;
  const QFontMetrics m(List().font());
  const QString first = ShortenedPath(Files().Caption(0), m, width);
  const QString second = ShortenedPath(Files().Caption(1), m, width);
  EXPECT_NE(first, second);
  EXPECT_TRUE(first.endsWith(QStringLiteral("one.avi"))) << first.toStdString();
  test::SaveScreenshot(Window.get(), QStringLiteral("mainwindow-long-names"));
}

// RowLook: an unselected row 0 is white and row 1 is tinted, and the second flag, true for the
// selected row, brings a framed fill; the colours are asserted exactly as given.
TEST(FileRows, ColoursAndCheckBoxGeometry) {
  EXPECT_EQ(RowLook(0, false, false).Fill, QColor(Qt::white));
  EXPECT_EQ(RowLook(1, false, false).Fill, QColor(0xE2, 0xE6, 0xF6));
  EXPECT_FALSE(RowLook(1, false, true).Frame.isValid());
  EXPECT_EQ(RowLook(2, true, true).Fill, QColor(0xB9, 0xCC, 0xEC));
  EXPECT_EQ(RowLook(2, true, true).Frame, QColor(0x7A, 0xA0, 0xDA));
  EXPECT_EQ(RowLook(3, true, false).Fill, QColor(0xE5, 0xEC, 0xF8));
  EXPECT_EQ(RowLook(3, true, false).Frame, QColor(0x98, 0xB5, 0xE2));
  // For a 140x20 cell at (10, 40), the box is 12x12 at (12, 44), and the three tick points lie
  // inside it.
  const QRect box = CheckBoxRect(QRect(10, 40, 140, 20));
  EXPECT_EQ(box, QRect(12, 44, 12, 12));
  const auto tick = CheckTick(box);
  EXPECT_EQ(tick[0], QPoint(14, 48));
  EXPECT_EQ(tick[1], QPoint(16, 53));
  EXPECT_EQ(tick[2], QPoint(21, 47));
}

// The screenshot shows row 2 unchecked by a click on its box, row 1 selected, and row 0 with
// "100%" in Progress; the asserts then check the state and the drawn fills.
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
  // Reads the colour 3 pixels inside the top right corner of a row's Source cell, clear of its
  // text and its check box.
  const auto fillOf = [&](int row) {
    const QRect line = List().visualRect(Files().index(row, fcSource));
    return shot.pixelColor(line.right() - 3, line.top() + 3);
  };
  const QColor selected = fillOf(1);
  // The selected row may be drawn with either value of RowLook's third flag, so both are accepted.
  EXPECT_TRUE(selected == RowLook(1, true, true).Fill || selected == RowLook(1, true, false).Fill)
      << selected.name().toStdString();
  EXPECT_EQ(fillOf(0), RowLook(0, false, false).Fill);
  EXPECT_EQ(fillOf(2), RowLook(2, false, false).Fill);
}

}  // namespace
}  // namespace marten
