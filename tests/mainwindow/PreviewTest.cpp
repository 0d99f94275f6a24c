/*
 * Tests the main window's preview pane with media files generated for each test: Play, Pause,
 * Stop, Snapshot, Previous and Next, dragging the seek bar, the end of a file, a clip with no
 * duration, turned clips, and Play on an empty list. Each test opens the window, adds files
 * through the scripted open dialog and clicks the pane's buttons. It then checks button states,
 * the time labels, the seek bar, the player returned by DEDadiru(), and pixels grabbed from the
 * panel. Changes that come after a click returns are polled with WaitUntil.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QToolButton>

#include "MainWindowTestSupport.h"
#include "app/PlayerView.h"
#include "mainwindow/PreviewPane.h"

namespace marten {
namespace {

using test::TMainWindowTest;

// Width and height from a BMP file's header; 0 x 0 when it cannot be read.
QSize BmpSize(const std::string& path) {
  // Only the first 26 bytes are read: they hold the 'B' signature, the width at offset 18 and the
  // height at offset 22.
  std::ifstream in(path, std::ios::binary);
  unsigned char header[26] = {};
  // A missing file, a file shorter than 26 bytes or a first byte other than 'B' gives a default
  // QSize, which matches none of the expected sizes.
  if (!in.read(reinterpret_cast<char*>(header), sizeof header) || header[0] != 'B') return {};
  const auto le32 = [&](int at) {
    // The four bytes are joined little-endian; for example, 320 is stored as 0x40 0x01 0x00 0x00,
    // and 0x40 | 0x01 << 8 gives 320.
    return static_cast<int>(header[at] | header[at + 1] << 8 | header[at + 2] << 16 |
                            header[at + 3] << 24);
  };
  // BMP stores a negative height when rows run top-down, so abs makes both row orders compare
  // equal.
  return {le32(18), std::abs(le32(22))};
}

class PreviewTest : public TMainWindowTest {
 protected:
  // Four seconds of 320x240 test pattern at 25 frames per second with sound; the 4:3 frame and 4 s
  // length are what the pixel and label checks below rely on.
  static std::string Pattern() {
    return test::MakeMedia("mw-pattern.mkv",
                           "-f lavfi -i testsrc=size=320x240:rate=25:duration=4 "
                           "-f lavfi -i sine=duration=4:sample_rate=22050 -c:v mpeg4 -c:a mp2");
  }
  TPreviewPane& Pane() { return Window->Preview(); }
  // The flags are in button order: Play, Pause, Stop, Snapshot.
  void ExpectButtons(bool play, bool pause, bool stop, bool snap) {
    EXPECT_EQ(Pane().imgbtnPlay->isEnabled(), play);
    EXPECT_EQ(Pane().imgbtnPause->isEnabled(), pause);
    EXPECT_EQ(Pane().imgbtnStop->isEnabled(), stop);
    EXPECT_EQ(Pane().imgbtnSnap->isEnabled(), snap);
  }
  // The stopped look: only Play is enabled, the bar is at 0 and disabled, and both labels read
  // "00:00:00". That reset text has two hour digits, while a playing duration reads like
  // "0:00:04".
  void ExpectStopped() {
    SCOPED_TRACE("stopped");
    ExpectButtons(true, false, false, false);
    EXPECT_TRUE(Pane().PlayerStopped());
    EXPECT_FALSE(Pane().PlayerPaused());
    EXPECT_EQ(Pane().trcPreview->PositionL(), 0);
    EXPECT_FALSE(Pane().trcPreview->isEnabled());
    EXPECT_EQ(Pane().lblTime->text(), QStringLiteral("00:00:00"));
    EXPECT_EQ(Pane().lblPTS->text(), QStringLiteral("00:00:00"));
  }
};

TEST_F(PreviewTest, PlaysTheSelectedFileInThePanelAndStops) {
  Open();
  AddThroughDialog({CopyAs(Pattern(), "pattern.mkv")});
  ASSERT_EQ(Files().Count(), 1);
  // Play with nothing selected selects row 0 and plays it.
  QTest::mouseClick(Pane().imgbtnPlay, Qt::LeftButton);
  EXPECT_EQ(List().SelectedRow(), 0);
  ExpectButtons(false, true, true, true);
  // While playing, lblPTS shows the file's 4 s duration.
  EXPECT_EQ(Pane().lblPTS->text(), QStringLiteral("0:00:04"));
  // The bar's Max equals its width, so one position unit is one pixel.
  EXPECT_EQ(Pane().trcPreview->Max(), Pane().trcPreview->width());
  EXPECT_TRUE(Pane().trcPreview->isEnabled());
  const QString log = Window->mmoLog->toPlainText();
  EXPECT_TRUE(log.contains(QStringLiteral("duration: 4.0"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("frame size: 320x240"))) << log.toStdString();

  // The bar and the position label follow the player.
  const int half = Pane().trcPreview->Max() / 2;
  // Playback must reach half the bar, about 2 s of the 4 s, before pausing, so that lblTime has
  // moved off zero.
  ASSERT_TRUE(test::WaitUntil([&] { return Pane().trcPreview->PositionL() >= half; }));
  QTest::mouseClick(Pane().imgbtnPause, Qt::LeftButton);
  EXPECT_TRUE(Window->DEDadiru().Paused());
  ExpectButtons(true, false, true, true);
  EXPECT_NE(Pane().lblTime->text(), QStringLiteral("00:00:00"));
  // Pixels are grabbed only after the view has painted at least one frame.
  ASSERT_TRUE(test::WaitUntil([&] { return Pane().playerView->PaintedSerial() > 0; }));
  test::SaveScreenshot(Window.get(), QStringLiteral("mainwindow-playing"));
  // testsrc in 4:3 fills the panel's height, centred: black bands left and right only.
  // The panel keeps the 370:240 shape at whatever size the window gives it.
  const QImage panel = Pane().pan1->grab().toImage();
  ASSERT_GE(panel.width(), 370);
  EXPECT_NEAR(panel.height(), panel.width() * 240 / 370, 1);
  const auto at = [&](int x, int y) {
    // Maps points given on the 370x240 reference onto the grabbed size; for a 740-wide grab, x = 5
    // maps to 10.
    return panel.pixelColor(x * panel.width() / 370, y * panel.height() / 240);
  };
  // A 4:3 picture at height 240 is 320 wide, so centred in 370 it leaves 25-pixel bands on each
  // side: x = 5 and 365 fall in the bands, while 100 and 270 fall on the picture.
  EXPECT_EQ(at(5, 120), QColor(Qt::black));
  EXPECT_EQ(at(365, 120), QColor(Qt::black));
  EXPECT_NE(at(100, 60), QColor(Qt::black));
  EXPECT_NE(at(270, 60), QColor(Qt::black));
  // The seek bar: navy ground, the played part light blue, the rest darker up to x = 370.
  const QImage seek = Pane().trcPreview->grab().toImage();
  // The samples at y = 13 are taken left of the thumb (played part) and beyond thumb + 13 up to
  // 369 (unplayed part). The point at x = 375 lies past the 370 end and shows only the ground.
  const int thumb = Pane().trcPreview->LowerThumbRect().X;
  EXPECT_EQ(seek.pixelColor(0, 0), QColor(0x18, 0x34, 0x5B));
  EXPECT_EQ(seek.pixelColor(375, 13), QColor(0x18, 0x34, 0x5B));
  EXPECT_EQ(seek.pixelColor(thumb / 2, 13), QColor(0x76, 0x98, 0xCA));
  EXPECT_EQ(seek.pixelColor((thumb + 13 + 370) / 2, 13), QColor(0x24, 0x4B, 0x7B));
  EXPECT_EQ(seek.pixelColor(369, 13), QColor(0x24, 0x4B, 0x7B));
  EXPECT_NE(seek.pixelColor(thumb + 3, 13), QColor(0x76, 0x98, 0xCA)) << "the thumb";

  // The paused picture as the four snapshot files, full size and stretched to the panel's size;
  // their folder is opened afterwards.
  QTest::mouseClick(Pane().imgbtnSnap, Qt::LeftButton);
  // One Snapshot click writes the files and opens their folder once through the scripted desktop.
  ASSERT_EQ(Scripted.Desktop.Folders.size(), 1);
  const std::string folder = Scripted.Desktop.Folders.front().toStdString();
  EXPECT_EQ(BmpSize(folder + "/Snapshot_full.bmp"), QSize(320, 240));
  // The small files take the 370x240 reference size, not the panel's grabbed size.
  EXPECT_EQ(BmpSize(folder + "/Snapshot_small.bmp"), QSize(370, 240));
  EXPECT_EQ(QImage(QString::fromStdString(folder + "/Snapshot_full.jpg")).size(), QSize(320, 240));
  EXPECT_EQ(QImage(QString::fromStdString(folder + "/Snapshot_small.jpg")).size(), QSize(370, 240));
  // Both formats off (only by editing the file): nothing is written, the folder still opens.
  std::filesystem::remove_all(folder);
  TIniFile settings = Settings();
  // The settings file is changed while the window is open; the next click must already read
  // snapBmp and snapJpg as 0.
  settings.WriteInteger("settings", "snapBmp", 0);
  settings.WriteInteger("settings", "snapJpg", 0);
  QTest::mouseClick(Pane().imgbtnSnap, Qt::LeftButton);
  ASSERT_EQ(Scripted.Desktop.Folders.size(), 2);
  EXPECT_EQ(Scripted.Desktop.Folders.back().toStdString(), folder);
  // With both formats off, the folder may either not be created at all or be left empty.
  EXPECT_TRUE(!std::filesystem::exists(folder) || std::filesystem::is_empty(folder));

  QTest::mouseClick(Pane().imgbtnStop, Qt::LeftButton);
  ExpectStopped();
  EXPECT_EQ(Window->DEDadiru().State(), psStop);
  // Clearing the panel can come after Stop returns, so the centre pixel is polled until it turns
  // black.
  ASSERT_TRUE(test::WaitUntil([&] {
    return Pane().pan1->grab().toImage().pixelColor(185, 120) == QColor(Qt::black);
  }));
}

TEST_F(PreviewTest, ReleasingTheSeekBarHalfWaySeeksToTheMiddle) {
  Open();
  // Every picture a key frame, so the seek lands exactly where it was asked to.
  const std::string hundred =
      test::MakeMedia("mw-hundred.mkv",
                      "-f lavfi -i testsrc=size=96x72:rate=2:duration=100 -c:v mpeg4 -g 1");
  AddThroughDialog({CopyAs(hundred, "hundred.mkv")});
  QTest::mouseClick(Pane().imgbtnPlay, Qt::LeftButton);
  // The 100 s duration reads as 100000000, which is microseconds; -g 1 makes every frame a key
  // frame.
  ASSERT_EQ(Pane().MediaDuration(), 100000000);
  // Max is 380, so the bar's units and its seek targets scale against 380.
  ASSERT_EQ(Pane().trcPreview->Max(), 380);
  QTest::mouseClick(Pane().imgbtnPause, Qt::LeftButton);

  TTrackBar2& bar = *Pane().trcPreview;
  const int y = bar.height() / 2;
  // Pressing starts a drag and moves the position straight to the pressed x, 20.
  QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(20, y));
  EXPECT_TRUE(Pane().SeekDragging());
  EXPECT_EQ(bar.PositionL(), 20);
  QMouseEvent move(QEvent::MouseMove, QPointF(187, y), bar.mapToGlobal(QPointF(187, y)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&bar, &move);
  // The bar's centre pixel, 187, maps to position 190, half of Max 380.
  EXPECT_EQ(bar.PositionL(), 190);
  QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(187, y));
  // After the release the drag flag stays set for a while, so player updates cannot pull the bar
  // back before the seek lands.
  EXPECT_TRUE(Pane().SeekDragging()) << "the bar ignores the player for a while";
  // Seeking while paused shows the picture at the new place and stays paused.
  int64_t pts = -1;
  // 190 of 380 is half of 100 s, so the seek target is 50 s; every frame being a key frame lets
  // the shown frame's pts equal 50000000 exactly.
  ASSERT_TRUE(test::WaitUntil([&] {
    Window->DEDadiru().CurrentFrame(pts);
    return pts == 50000000;
  })) << pts;
  EXPECT_TRUE(Window->DEDadiru().Paused());
  // Once the flag clears, the bar must still read 190, taken from the player rather than snapped
  // back.
  ASSERT_TRUE(test::WaitUntil([&] { return !Pane().SeekDragging(); }));
  EXPECT_EQ(bar.PositionL(), 190);

  // Playing again, the bar follows the player from there.
  QTest::mouseClick(Pane().imgbtnPlay, Qt::LeftButton);
  ASSERT_TRUE(test::WaitUntil([&] { return bar.PositionL() > 190; }));
  QTest::mouseClick(Pane().imgbtnStop, Qt::LeftButton);
  EXPECT_EQ(bar.PositionL(), 0);
}

// A clip stored lying (its left half white, its right half red) with a display matrix of a
// quarter turn clockwise plays upright in the panel: standing, white above red.
TEST_F(PreviewTest, ATurnedClipPlaysUpright) {
  Open();
  // Two 32x48 colours side by side make a stored 64x48 frame; the last argument, 90, gives the
  // quarter turn.
  const std::string turned = test::MakeTurnedMedia(
      "mw-turned.mp4",
      "-f lavfi -i color=c=white:size=32x48:rate=10:duration=3 -f lavfi "
      "-i color=c=red:size=32x48:rate=10:duration=3 -filter_complex hstack -c:v mpeg4 -q:v 2",
      90);
  AddThroughDialog({CopyAs(turned, "turned.mp4")});
  QTest::mouseClick(Pane().imgbtnPlay, Qt::LeftButton);
  ASSERT_TRUE(test::WaitUntil([&] { return Pane().playerView->PaintedSerial() > 0; }));
  QTest::mouseClick(Pane().imgbtnPause, Qt::LeftButton);
  // 48 x 64 upright in 370 x 240: 180 x 240 in the middle, black bands beside it.
  const QImage panel = Pane().pan1->grab().toImage();
  EXPECT_EQ(panel.pixelColor(60, 120), QColor(Qt::black));
  EXPECT_EQ(panel.pixelColor(310, 120), QColor(Qt::black));
  // Upright, the frame is 48x64; at height 240 it is 180 wide, centred over x 95 to 275. That puts
  // x = 60 and 310 in the black bands, and the samples at 185 in the top and bottom halves. Blue
  // over 200 tells white from red.
  const QColor above = panel.pixelColor(185, 50), below = panel.pixelColor(185, 190);
  EXPECT_GT(above.blue(), 200) << "white above";
  EXPECT_GT(below.red(), 200);
  EXPECT_LT(below.blue(), 60) << "red below";
  QTest::mouseClick(Pane().imgbtnStop, Qt::LeftButton);

  const std::string phone = test::SharedMediaFile("exo-portrait_4k60.mp4");
  // SharedMediaFile returns an empty path when the shared folder is absent, and the test is then
  // skipped.
  if (phone.empty()) GTEST_SKIP() << "the shared media folder is not there";
  AddThroughDialog({QString::fromStdString(phone)});
  // Row 1 is the phone file; row 0 is still turned.mp4.
  List().SelectRow(1);
  const uint64_t painted = Pane().playerView->PaintedSerial();
  QTest::mouseClick(Pane().imgbtnPlay, Qt::LeftButton);
  // The clip is large, so the wait is 30 s and needs three new paints after the count taken before
  // Play.
  ASSERT_TRUE(
      test::WaitUntil([&] { return Pane().playerView->PaintedSerial() > painted + 2; }, 30000));
  QTest::mouseClick(Pane().imgbtnPause, Qt::LeftButton);
  const QImage shown = Pane().pan1->grab().toImage();
  EXPECT_EQ(shown.pixelColor(40, 120), QColor(Qt::black)) << "standing: bands beside it";
  test::SaveScreenshot(Window.get(), QStringLiteral("mainwindow-phone-preview"));
  QTest::mouseClick(Pane().imgbtnStop, Qt::LeftButton);
}

TEST_F(PreviewTest, WithoutADurationTheSeekBarStaysAtTheStartAndOff) {
  Open();
  // A live-made Matroska file records no duration.
  const std::string live = test::MakeMedia(
      "mw-live.mkv", "-f lavfi -i testsrc=size=64x48:rate=10:duration=3 -c:v mpeg4 -live 1");
  AddThroughDialog({CopyAs(live, "live.mkv")});
  QTest::mouseClick(Pane().imgbtnPlay, Qt::LeftButton);
  EXPECT_LE(Pane().MediaDuration(), 0);
  ExpectButtons(false, true, true, true);
  ASSERT_TRUE(test::WaitUntil(
      [&] { return Pane().lblTime->text() == QStringLiteral("0:00:01"); }));
  EXPECT_EQ(Pane().trcPreview->PositionL(), 0);
  EXPECT_FALSE(Pane().trcPreview->isEnabled());
  // A click on a disabled bar starts no drag and leaves the position at 0.
  QTest::mouseClick(Pane().trcPreview, Qt::LeftButton, Qt::NoModifier, QPoint(187, 13));
  EXPECT_FALSE(Pane().SeekDragging());
  EXPECT_EQ(Pane().trcPreview->PositionL(), 0);
}

TEST_F(PreviewTest, NextWhilePausedSelectsTheNextRowButResumesThePausedFile) {
  Open();
  AddThroughDialog({CopyAs(Pattern(), "first.mkv"), CopyAs(Pattern(), "second.mkv")});
  ASSERT_EQ(Files().Count(), 2);
  QTest::mouseClick(Pane().imgbtnPlay, Qt::LeftButton);
  ASSERT_EQ(List().SelectedRow(), 0);
  EXPECT_FALSE(Pane().imgbtnPre->isEnabled());
  EXPECT_TRUE(Pane().imgbtnNext->isEnabled());
  QTest::mouseClick(Pane().imgbtnPause, Qt::LeftButton);
  ASSERT_TRUE(Window->DEDadiru().Paused());

  // While paused, Next only selects row 1; the paused first.mkv resumes instead of second.mkv
  // starting.
  QTest::mouseClick(Pane().imgbtnNext, Qt::LeftButton);
  EXPECT_EQ(List().SelectedRow(), 1);
  EXPECT_TRUE(Window->DEDadiru().FileName().ends_with("first.mkv"));
  EXPECT_FALSE(Window->DEDadiru().Paused());
  EXPECT_FALSE(Pane().PlayerPaused());
  ExpectButtons(false, true, true, true);

  // Not paused, Previous plays the row it selects.
  QTest::mouseClick(Pane().imgbtnPre, Qt::LeftButton);
  EXPECT_EQ(List().SelectedRow(), 0);
  QTest::mouseClick(Pane().imgbtnNext, Qt::LeftButton);
  EXPECT_EQ(List().SelectedRow(), 1);
  EXPECT_TRUE(Window->DEDadiru().FileName().ends_with("second.mkv"));
  EXPECT_TRUE(Pane().imgbtnPre->isEnabled());
  EXPECT_FALSE(Pane().imgbtnNext->isEnabled());
}

TEST_F(PreviewTest, TheEndOfTheFileRewindsPausedAndShowsStopped) {
  Open();
  AddThroughDialog({Clip("clip.avi")});
  QTest::mouseClick(Pane().imgbtnPlay, Qt::LeftButton);
  // Play turns off while the one-second clip plays and turns back on only when it ends.
  ASSERT_FALSE(Pane().imgbtnPlay->isEnabled());
  ASSERT_TRUE(test::WaitUntil([&] { return Pane().imgbtnPlay->isEnabled(); }));
  ExpectStopped();
  // At the end the pane shows stopped, but the player is rewound and left paused.
  EXPECT_TRUE(Window->DEDadiru().Paused());
  // Play opens the file again rather than resuming it.
  QTest::mouseClick(Pane().imgbtnPlay, Qt::LeftButton);
  ExpectButtons(false, true, true, true);
  EXPECT_FALSE(Window->DEDadiru().Paused());
}

TEST_F(PreviewTest, PlayOnAnEmptyListPlaysTheFilesAddedNext) {
  Open();
  // The dialog cancelled: nothing plays, the wish is kept for the next files added.
  Scripted.Dialogs.Selections.push_back({});
  QTest::mouseClick(Pane().imgbtnPlay, Qt::LeftButton);
  EXPECT_TRUE(Scripted.Dialogs.Selections.empty());
  EXPECT_TRUE(Pane().imgbtnPlay->isEnabled());
  EXPECT_EQ(Window->DEDadiru().State(), psStop);

  AddThroughDialog({Clip("added.avi")});
  ASSERT_EQ(Files().Count(), 1);
  // The Play request made while the list was empty starts added.avi as soon as it is added.
  EXPECT_FALSE(Pane().imgbtnPlay->isEnabled());
  EXPECT_TRUE(Window->DEDadiru().FileName().ends_with("added.avi"));
  QTest::mouseClick(Pane().imgbtnStop, Qt::LeftButton);

  // Once played, adding more files does not start playing again.
  AddThroughDialog({Clip("more.avi")});
  // That request was used once, so more.avi is added without playing.
  EXPECT_TRUE(Pane().imgbtnPlay->isEnabled());
  EXPECT_EQ(Window->DEDadiru().State(), psStop);
}

}  // namespace
}  // namespace marten
