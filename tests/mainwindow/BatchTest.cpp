#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <array>
#include <filesystem>

#include "MainWindowTestSupport.h"
#include "app/Application.h"
#include "app/ErrorHandler.h"
#include "dialogs/LogWindow.h"
#include "dialogs/ProgressWindow.h"
#include "jobrecord/FilesRecord.h"
#include "mainwindow/BatchController.h"
#include "mainwindow/MainMenus.h"
#include "probe/MediaProbe.h"
#include "support/DescriptorLimit.h"

namespace marten {
namespace {

namespace fs = std::filesystem;

class BatchTest : public test::TMainWindowTest {
 protected:
  BatchTest() { WriteSettings("[settings]\nOutPutDir=" + Output.Path() + "\n"); }

  TBatchController& Batch() { return Window->Batch(); }
  TfrmProgress* Progress() { return Batch().Progress(); }

  // Adds the files, checks the rows given (all when empty) and unchecks the others.
  void AddRows(const QStringList& files, std::vector<int> checked = {}) {
    AddThroughDialog(files);
    ASSERT_EQ(Files().Count(), files.size());
    for (int row = 0; row < Files().Count(); ++row) {
      Files().SetChecked(
          row, checked.empty() || std::find(checked.begin(), checked.end(), row) != checked.end());
    }
  }
  // Presses Start and waits for the batch's end.
  void RunBatch() {
    QSignalSpy ended(&Batch(), &TBatchController::batchEnded);
    QTest::mouseClick(Window->btnStart, Qt::LeftButton);
    ASSERT_TRUE(ended.count() > 0 || ended.wait(120000));
  }
  QString ProgressCell(int row) { return Files().Text(row, fcProgress); }
  std::vector<std::string> Outputs() const { return FilesIn(Output.Path()); }
  // A clip long enough to be paused and cancelled half way, even on a fast machine.
  QString LongClip(const std::string& name) {
    return CopyAs(
        test::MakeMedia("batch-long-60s.avi",
                        "-f lavfi -i testsrc=size=160x120:rate=25:duration=60 "
                        "-f lavfi -i sine=duration=60:sample_rate=22050 -c:v mpeg4 -c:a mp2"),
        name);
  }

  test::TempDir Output;
};

TEST_F(BatchTest, WithoutACheckedRowStartOnlyWarns) {
  Open();
  AddRows({Clip("a.avi"), Clip("b.avi")}, {-1});
  QTest::mouseClick(Window->btnStartBelow, Qt::LeftButton);
  ASSERT_EQ(Scripted.Messages.Shown.size(), 1u);
  EXPECT_EQ(Scripted.Messages.Shown[0].Title, "Warning");
  EXPECT_EQ(Scripted.Messages.Shown[0].Text, "Please select a file by clicking the check box!");
  EXPECT_EQ(Scripted.Messages.Shown[0].Buttons, mbOk);
  EXPECT_EQ(Progress(), nullptr);
  EXPECT_EQ(Window->CCAVC().TasksCount(), 0);
  EXPECT_TRUE(Outputs().empty());
}

TEST_F(BatchTest, TasksMapToTheirRowsAndProgressReportsShowThere) {
  Open();
  // Row 3's path is 60 characters long.
  const size_t nameLength = 60 - Media().size() - 1;
  ASSERT_GT(nameLength, 8u);
  const std::string longName = std::string(nameLength - 4, 'n') + ".avi";
  AddRows({Clip("r0.avi"), Clip("r1.avi"), Clip("r2.avi"), Clip(longName), Clip("r4.avi")}, {1, 3});
  Files().Record(3)->ZoomMode = "full";  // as the crop window may leave it
  RunBatch();
  EXPECT_EQ(Batch().RowOfTask(), (std::vector<int>{1, 3}));
  EXPECT_EQ(Files().Record(3)->ZoomMode, "lbox");  // the profile's "parazoom" again
  EXPECT_EQ(Outputs().size(), 2u);
  for (int row : {0, 2, 4}) EXPECT_TRUE(ProgressCell(row).isEmpty()) << row;

  // Reports of the kept mapping, fed as the converter gives them.
  TfrmProgress& w = *Progress();
  const QString source = Files().Caption(3);
  ASSERT_EQ(source.size(), 60);
  const QString shortened = source.left(44) + QStringLiteral("...avi");
  const struct {
    int64_t current, total, size;
    const char *cell, *time, *length, *kb;
  } cases[] = {
      {30500000, 61000000, 1536000, "50%", "30 Second", "61 Second", "1536 kb"},
      {999999, 4000000, 999, "24%", "0 Second", "4 Second", "0 kb"},
      // No length known: no percentage (the cell and the bar keep theirs).
      {7000000, 0, 2000, "24%", "7 Second", "", "2 kb"},
      {7000000, -1, 2000, "24%", "7 Second", "", "2 kb"},
  };
  for (const auto& c : cases) {
    TProgressInfo info;
    info.TaskIndex = 1;
    info.CurrentDuration = c.current;
    info.TotalDuration = c.total;
    info.TotalSize = c.size;
    Batch().CCAVCProgress(info);
    EXPECT_EQ(ProgressCell(3).toStdString(), c.cell) << c.current;
    EXPECT_EQ(w.lblTime->text().toStdString(), c.time);
    EXPECT_EQ(w.lblLength->text().toStdString(), c.length);
    EXPECT_EQ(w.lblSize->text().toStdString(), c.kb);
    EXPECT_EQ(w.lblProgress->text(), QStringLiteral("[2/2]"));
    EXPECT_EQ(w.lblOutput->text(), shortened);
  }
  EXPECT_EQ(w.progbarFile->value(), 24);
  EXPECT_TRUE(ProgressCell(1) == QStringLiteral("100%"));
  // Reports of tasks the batch does not have change nothing.
  for (int task : {-1, 2, 99}) {
    TProgressInfo info;
    info.TaskIndex = task;
    info.CurrentDuration = info.TotalDuration = 1000000;
    Batch().CCAVCProgress(info);
  }
  for (int row : {0, 2, 4}) EXPECT_TRUE(ProgressCell(row).isEmpty()) << row;
}

TEST_F(BatchTest, EachDoneRowShowsWhetherItsOutputFitsTheDevice) {
  // iPod Video H.264 at 640x480: twice the picture the device takes.
  WriteSettings("[settings]\nOutPutDir=" + Output.Path() +
                "\nFormatCode=1\nFormatName=iPod Video H.264 (*.mp4)\n[formatInfo1]\n"
                "paraVideoEncoder=libx264\nparaVideoSize=640x480\nparaVideoBitRate=768\n"
                "paraFrameRate=29.97\nparaZoom=lbox\nparaAudioEncoder=libfaac\n"
                "paraSampleRate=44100\nparaAudioBitRate=128\nparaChannel=2\n");
  Open();
  AddRows({Clip("big.avi")});
  RunBatch();
  ASSERT_EQ(ProgressCell(0), QStringLiteral("100%"));
  EXPECT_EQ(Files().DeviceMark(0), -1);
  const QModelIndex cell = Files().index(0, fcProgress);
  const QString tip = Files().data(cell, Qt::ToolTipRole).toString();
  EXPECT_TRUE(tip.startsWith(QStringLiteral("does not fit iPod Video: "))) << tip.toStdString();
  EXPECT_TRUE(tip.contains(QStringLiteral("size 640x480 > 320x240"))) << tip.toStdString();
  EXPECT_FALSE(Files().data(cell, Qt::DecorationRole).isNull());
  EXPECT_TRUE(test::WaitUntil(
      [&] { return Window->mmoLog->toPlainText().contains(QStringLiteral("does not fit iPod")); }));
  test::SaveScreenshot(Window.get(), QStringLiteral("batch-device-misfit"));

  // The profile's own size fits; the next batch's row loses the old mark first.
  WriteSettings("[settings]\nOutPutDir=" + Output.Path() +
                "\nFormatCode=1\nFormatName=iPod Video H.264 (*.mp4)\n");
  RunBatch();
  EXPECT_EQ(Files().DeviceMark(0), 1);
  EXPECT_TRUE(Files().data(cell, Qt::ToolTipRole).toString().startsWith(
      QStringLiteral("fits iPod Video: H.264 Constrained Baseline")));
}

TEST_F(BatchTest, AFailedConversionIsNotShownAsDone) {
  Open();
  AddRows({Clip("ok.avi"), Clip("bad.avi")});
  RunBatch();
  const int opened = Scripted.Desktop.Folders.size();
  // A stopped task keeps its row; a failed one says so, and why goes to the log.
  Batch().CCAVCTerminate({0, false, false, ""});
  EXPECT_EQ(ProgressCell(0), QStringLiteral("100%"));
  Batch().CCAVCTerminate({1, true, true, "No space left on device"});
  EXPECT_EQ(ProgressCell(1), QStringLiteral("Failed"));
  // Pointing at any cell of the row tells why.
  for (int column = 0; column < fcCount; ++column) {
    const QString tip = Files().data(Files().index(1, column), Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.endsWith(QStringLiteral("Failed: No space left on device"))) << column;
  }
  EXPECT_TRUE(test::WaitUntil([&] {
    return Window->mmoLog->toPlainText().contains(QStringLiteral("No space left on device"));
  }));
  // It still ends the batch's last task: the folder opens as after any finished last task.
  EXPECT_EQ(Scripted.Desktop.Folders.size(), opened + 1);
}

TEST_F(BatchTest, ABatchRunsToItsEndAndOpensTheOutputFolderOnce) {
  Open();
  fs::create_directories(Media() + "/a");
  fs::create_directories(Media() + "/b");
  // Two sources of one base name: each gets an output of its own.
  AddRows({Clip("a/clip.avi"), Clip("b/clip.avi"), Clip("other.avi")});
  QSignalSpy started(&Batch(), &TBatchController::batchStarted);
  QObject::connect(&Batch(), &TBatchController::batchStarted, Window.get(), [&] {
    EXPECT_TRUE(Progress()->isVisible());
    EXPECT_FALSE(Window->btnStart->isEnabled());
    EXPECT_FALSE(Window->btnAdd->isEnabled());
    Progress()->ckShutDown->setChecked(true);
  });
  RunBatch();
  EXPECT_EQ(started.count(), 1);
  EXPECT_FALSE(Progress()->isVisible());
  EXPECT_TRUE(Window->btnStart->isEnabled());
  EXPECT_TRUE(Window->btnAdd->isEnabled());
  EXPECT_EQ(Window->CCAVC().TasksCount(), 0);
  for (int row = 0; row < 3; ++row) EXPECT_EQ(ProgressCell(row), QStringLiteral("100%")) << row;
  test::SaveScreenshot(Window.get(), QStringLiteral("batch-list-done"));

  const std::vector<std::string> outputs = Outputs();
  ASSERT_EQ(outputs.size(), 3u);
  std::vector<std::string> destinations;
  for (int row = 0; row < 3; ++row) destinations.push_back(Files().Record(row)->DestFile);
  std::sort(destinations.begin(), destinations.end());
  EXPECT_EQ(destinations, outputs);
  EXPECT_EQ(Files().Text(2, fcDestination), QStringLiteral("other_(new).mp4"));
  for (const std::string& output : outputs) {
    EXPECT_EQ(fs::path(output).extension(), ".mp4");
    TMediaProbe probe;
    ASSERT_TRUE(probe.LoadFile(output)) << output;
    EXPECT_NE(probe.FormatName().find("mp4"), std::string::npos) << output;
    TFileStreamInfo info;
    probe.GetFileStreamInfo(info);
    EXPECT_GT(info.Duration, 500000) << output;
  }
  EXPECT_EQ(Scripted.Desktop.Folders, QStringList{QString::fromStdString(Output.Path())});
  EXPECT_EQ(Scripted.Desktop.PowerOffs, 1);
  EXPECT_EQ(Scripted.Desktop.Notifications,
            QStringList{QStringLiteral("Marten Video Converter\n3 of 3 files converted.")});
  EXPECT_TRUE(Scripted.Messages.Shown.empty());
}

// A clip stored lying (its left half white, its right half red) with a display matrix of a
// quarter turn clockwise: the progress window's picture stands upright, white above red, in the
// middle of the profile's landscape frame with bands beside it.
TEST_F(BatchTest, TheProgressPictureOfATurnedClipIsUpright) {
  Open();
  const std::string turned = test::MakeTurnedMedia(
      "batch-turned.mp4",
      "-f lavfi -i color=c=white:size=48x64:rate=25:duration=20 -f lavfi "
      "-i color=c=red:size=48x64:rate=25:duration=20 -filter_complex hstack -c:v mpeg4 -q:v 2",
      90);
  AddRows({CopyAs(turned, "turned.mp4")});
  QSignalSpy ended(&Batch(), &TBatchController::batchEnded);
  QTest::mouseClick(Window->btnStart, Qt::LeftButton);
  ASSERT_TRUE(test::WaitUntil([&] { return !Batch().PreviewFrame().isNull(); }, 60000));
  const QImage picture = Batch().PreviewFrame();
  const QColor beside = picture.pixelColor(4, picture.height() / 2);
  EXPECT_LT(beside.red() + beside.green() + beside.blue(), 60) << "a band beside the picture";
  const QColor above = picture.pixelColor(picture.width() / 2, picture.height() / 4);
  const QColor below = picture.pixelColor(picture.width() / 2, picture.height() * 3 / 4);
  EXPECT_GT(above.blue(), 180) << "white above";
  EXPECT_GT(below.red(), 180);
  EXPECT_LT(below.blue(), 80) << "red below";
  if (TfrmProgress* w = Progress()) QTest::mouseClick(w->btnCancel, Qt::LeftButton);
  ASSERT_TRUE(ended.count() > 0 || ended.wait(120000));
}

TEST_F(BatchTest, PauseHoldsTheBatchAndCancelStopsItWhereItIs) {
  Open();
  AddRows({Clip("first.avi"), LongClip("second.avi"), Clip("third.avi")});
  QTest::mouseClick(Window->btnStart, Qt::LeftButton);
  TfrmProgress& w = *Progress();
  ASSERT_TRUE(test::WaitUntil([&] { return !ProgressCell(1).isEmpty(); }, 60000));
  ASSERT_TRUE(test::WaitUntil(
      [&] { return w.imgPreview->Picture().pixelColor(186, 105) != QColor(0xA6, 0xCA, 0xF0); }));
  EXPECT_EQ(w.lblProgress->text(), QStringLiteral("[2/3]"));
  test::SaveScreenshot(&w, QStringLiteral("batch-progress-window"));

  QTest::mouseClick(w.btnPause, Qt::LeftButton);
  EXPECT_FALSE(Window->btnPause->isEnabled());
  EXPECT_TRUE(Window->btnResume->isEnabled());
  QTest::qWait(700);  // a report already under way may still come
  const QString paused = ProgressCell(1);
  const QString time = w.lblTime->text();
  QTest::qWait(1500);
  EXPECT_EQ(ProgressCell(1), paused);
  EXPECT_EQ(w.lblTime->text(), time);
  QTest::mouseClick(w.btnResume, Qt::LeftButton);
  EXPECT_TRUE(Window->btnPause->isEnabled());
  EXPECT_FALSE(Window->btnResume->isEnabled());
  ASSERT_TRUE(test::WaitUntil([&] { return w.lblTime->text() != time; }, 20000));

  QSignalSpy ended(&Batch(), &TBatchController::batchEnded);
  const QString reached = ProgressCell(1);
  QTest::mouseClick(w.btnCancel, Qt::LeftButton);
  EXPECT_FALSE(w.isVisible());
  ASSERT_TRUE(ended.count() > 0 || ended.wait(20000));
  EXPECT_EQ(ProgressCell(0), QStringLiteral("100%"));
  // The running row says it was cancelled and names the incomplete file it leaves.
  EXPECT_EQ(ProgressCell(1), QStringLiteral("Cancelled"));
  const QString partial = QString::fromStdString(Output.Path() + "/second_(new).mp4");
  EXPECT_EQ(Files().Note(1), QStringLiteral("Cancelled: the incomplete output ") + partial +
                                 QStringLiteral(" is kept"));
  EXPECT_TRUE(test::WaitUntil([&] {
    return Window->mmoLog->toPlainText().contains(QStringLiteral("the incomplete output ") +
                                                  partial + QStringLiteral(" is kept"));
  }));
  EXPECT_TRUE(ProgressCell(2).isEmpty());
  EXPECT_TRUE(Files().Note(2).isEmpty());
  EXPECT_TRUE(Scripted.Desktop.Folders.isEmpty());
  EXPECT_EQ(Scripted.Desktop.PowerOffs, 0);
  EXPECT_TRUE(Scripted.Desktop.Notifications.isEmpty());
  EXPECT_TRUE(Window->btnStart->isEnabled());
  EXPECT_EQ(Window->CCAVC().TasksCount(), 0);
  // The third file's name was taken at Start; never written, it is given back.
  const std::vector<std::string> outputs = Outputs();
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_EQ(fs::path(outputs[0]).filename(), "first_(new).mp4");
  EXPECT_EQ(fs::path(outputs[1]).filename(), "second_(new).mp4");
}

TEST_F(BatchTest, StartReturnsBeforeQueueingAndCancelMeanwhileEndsTheBatch) {
  Open();
  AddRows({Clip("one.avi"), Clip("two.avi"), Clip("three.avi")});
  QSignalSpy ended(&Batch(), &TBatchController::batchEnded);
  QTest::mouseClick(Window->btnStart, Qt::LeftButton);
  // The files are probed and queued in later turns of the event loop, behind a modal window.
  ASSERT_NE(Progress(), nullptr);
  EXPECT_TRUE(Progress()->isVisible());
  EXPECT_TRUE(Progress()->isModal());
  EXPECT_FALSE(Progress()->btnPause->isEnabled());
  EXPECT_EQ(Window->CCAVC().TasksCount(), 0);
  EXPECT_FALSE(Window->btnStart->isEnabled());

  QTest::mouseClick(Progress()->btnCancel, Qt::LeftButton);
  ASSERT_TRUE(ended.count() > 0 || ended.wait(20000));
  EXPECT_FALSE(Batch().Running());
  EXPECT_TRUE(Window->btnStart->isEnabled());
  EXPECT_EQ(Window->CCAVC().TasksCount(), 0);
  for (int row = 0; row < 3; ++row) EXPECT_TRUE(ProgressCell(row).isEmpty()) << row;
  EXPECT_TRUE(Outputs().empty());
  EXPECT_TRUE(Scripted.Desktop.Notifications.isEmpty());

  // The next Start runs the whole batch.
  RunBatch();
  EXPECT_EQ(Outputs().size(), 3u);
  for (int row = 0; row < 3; ++row) EXPECT_EQ(ProgressCell(row), QStringLiteral("100%")) << row;
}

// The row's effects and watermarks reach its pictures through the conversion hook: an image
// that the editor stretched over the whole picture is drawn at the file's own size (the top-left
// quarter), over the effects; a row without edits is converted untouched.
TEST_F(BatchTest, EffectsAndWatermarksOfARowAreDrawnIntoItsPictures) {
  Open();
  const QString flat = CopyAs(test::MakeMedia("batch-flat.avi",
                                              "-f lavfi -i color=c=0x3c64a0:size=64x48:rate=10:"
                                              "duration=1 -c:v mpeg4 -q:v 2"),
                              "flat.avi");
  const std::string mark = Media() + "/mark.bmp";
  ASSERT_EQ(test::RunCommand("ffmpeg -nostdin -v error -f lavfi -i color=c=white:size=16x12 "
                             "-frames:v 1 " +
                             test::ShellQuote(mark)),
            0);
  AddRows({flat, CopyAs(flat.toStdString(), "plain.avi")});
  TlvFilesRecord& record = *Files().Record(0);
  record.Exposure = -128;  // darker
  auto wm = std::make_unique<TWmRec>();
  wm->Kind = 1;
  wm->ImageFile = mark;
  wm->ImageWidth = 64;
  wm->ImageHeight = 48;
  wm->ImageAlpha = 255;
  wm->EndSec = 10;
  record.WaterMarks.push_back(std::move(wm));
  RunBatch();
  ASSERT_EQ(ProgressCell(0), QStringLiteral("100%"));

  // Blue, green and red at a point given as a fraction of the output picture.
  const auto sample = [](const std::string& file, double fx, double fy) {
    TMediaProbe probe;
    EXPECT_TRUE(probe.LoadFile(file));
    TVideoStreamInfo video;
    probe.GetVideoStreamInfo(-1, video);
    std::string pixels;
    EXPECT_EQ(test::RunCommand("ffmpeg -nostdin -v error -i " + test::ShellQuote(file) +
                                   " -frames:v 1 -f rawvideo -pix_fmt bgr24 -",
                               &pixels),
              0);
    const size_t at = (static_cast<size_t>(fy * video.Height) * video.Width +
                       static_cast<size_t>(fx * video.Width)) *
                      3;
    EXPECT_LT(at + 2, pixels.size());
    return at + 2 < pixels.size() ? std::array<int, 3>{static_cast<uint8_t>(pixels[at]),
                                                       static_cast<uint8_t>(pixels[at + 1]),
                                                       static_cast<uint8_t>(pixels[at + 2])}
                                  : std::array<int, 3>{};
  };
  const std::string marked = Files().Record(0)->DestFile, plain = Files().Record(1)->DestFile;
  const auto white = sample(marked, 0.1, 0.1);
  const auto darker = sample(marked, 0.75, 0.75);
  const auto source = sample(plain, 0.75, 0.75);
  const std::array<int, 3> flatColour{0xa0, 0x64, 0x3c};
  for (int c = 0; c < 3; ++c) {
    EXPECT_GT(white[c], 235) << "the image, channel " << c;
    EXPECT_NEAR(source[c], flatColour[c], 8) << "untouched, channel " << c;
  }
  EXPECT_LT(darker[0] + 40, source[0]) << "the exposure, outside the image";
}

// Far more rows than files the process may still open: waiting tasks do not hold theirs.
TEST_F(BatchTest, ABatchOfManyRowsRunsWithFewDescriptorsToSpare) {
  Open();
  QStringList files;
  for (int i = 0; i < 36; ++i) files << Clip("many-" + std::to_string(i) + ".avi");
  AddRows(files);
  test::TDescriptorLimit limit(test::OpenDescriptors() + 36);
  ASSERT_TRUE(limit.Ok());
  RunBatch();
  for (int row = 0; row < Files().Count(); ++row) {
    EXPECT_EQ(ProgressCell(row), QStringLiteral("100%")) << row;
  }
  EXPECT_EQ(Outputs().size(), 36u);
  EXPECT_TRUE(Scripted.Messages.Shown.empty()) << Scripted.Messages.Texts()[0];
}

// A source gone before Start fails its own row, with the reason in its tooltip and the log,
// and the batch converts the others.
TEST_F(BatchTest, AFileGoneBeforeStartFailsItsRowAndTheOthersRun) {
  auto* app = static_cast<TApplication*>(QCoreApplication::instance());
  TErrorHandler handler(Global, Scripted.Messages);
  app->SetErrorHandler(&handler);
  Open();
  const QString gone = Clip("gone.avi");
  AddRows({Clip("kept.avi"), gone, Clip("after.avi")});
  fs::remove(gone.toStdString());
  RunBatch();
  app->SetErrorHandler(nullptr);
  EXPECT_TRUE(Scripted.Messages.Shown.empty()) << Scripted.Messages.Texts()[0];
  EXPECT_EQ(ProgressCell(0), QStringLiteral("100%"));
  EXPECT_EQ(ProgressCell(1), QStringLiteral("Failed"));
  EXPECT_EQ(ProgressCell(2), QStringLiteral("100%"));
  const QString tip = Files().data(Files().index(1, fcProgress), Qt::ToolTipRole).toString();
  EXPECT_TRUE(tip.contains(QStringLiteral("no longer there"))) << tip.toStdString();
  EXPECT_TRUE(Files().Note(0).isEmpty());
  EXPECT_EQ(Outputs().size(), 2u);
  EXPECT_EQ(
      Scripted.Desktop.Notifications,
      QStringList{QStringLiteral("Marten Video Converter\n2 of 3 files converted; 1 failed.")});
  EXPECT_TRUE(test::WaitUntil([&] {
    return Window->mmoLog->toPlainText().contains(QStringLiteral("batch gone.avi: ") + gone +
                                                  QStringLiteral(" was not converted"));
  })) << Window->mmoLog->toPlainText().toStdString();

  // The log window, from the File menu, shows it with who said it.
  Window->Menus().mnuFileLog->trigger();
  TfrmLog& log = Window->LogWindow();
  EXPECT_TRUE(log.isVisible());
  EXPECT_EQ(log.mmoLog, Window->mmoLog);
  log.resize(760, 300);
  // The failure stands out: an error line, in its own colour, found by searching the log.
  log.mmoLog->moveCursor(QTextCursor::Start);
  ASSERT_TRUE(log.mmoLog->find(QStringLiteral("was not converted")));
  EXPECT_EQ(log.mmoLog->textCursor().charFormat().foreground().color(), QColor(0xB0, 0x00, 0x20));
  test::SaveScreenshot(&log, QStringLiteral("log-window-failed-row"));
  test::SaveScreenshot(Window.get(), QStringLiteral("mainwindow-failed-row"));

  // Every row gone: each fails and nothing runs.
  fs::remove(Files().Caption(0).toStdString());
  fs::remove(Files().Caption(2).toStdString());
  Files().SetChecked(1, false);
  RunBatch();
  EXPECT_EQ(ProgressCell(0), QStringLiteral("Failed"));
  EXPECT_EQ(ProgressCell(2), QStringLiteral("Failed"));
  EXPECT_FALSE(Batch().Running());
  EXPECT_TRUE(Window->btnStart->isEnabled());
  EXPECT_EQ(Scripted.Desktop.Notifications.back(),
            QStringLiteral("Marten Video Converter\n0 of 2 files converted; 2 failed."));
}

}  // namespace
}  // namespace marten
