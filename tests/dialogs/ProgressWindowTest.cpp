/*
 * Exercises the modal progress window with a converter that has no tasks, so only the window's own
 * behaviour is seen. The window is handed the fixture's Frame image, picks it up on its refresh
 * timer and draws it fitted into the 372 x 210 preview on an A6 CA F0 background. Tests change
 * Frame and wait until the preview shows it. Open precedes each check, each test ends with Cancel
 * or Escape, and the destructor hides the window in case one does not.
 */
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "dialogs/ProgressWindow.h"
#include "support/gui/GuiTest.h"

namespace marten {
namespace {

class ProgressWindowTest : public test::TGuiTest {
 protected:
  ProgressWindowTest() {
    // Snapshots are expected in a "shots" subfolder of the temporary folder.
    WriteSettings("[settings]\nSnapOutPutDir=" + Snapshots.Path() + "/shots\n");
  }
  ~ProgressWindowTest() override { Window.hide(); }

  // Opens the window on an empty batch (the converter has nothing to run).
  void Open() {
    Converter.ClearTasks();
    Window.Open();
    // Waiting for exposure keeps clicks from reaching a window not yet on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
  }
  // A picture of the given colour, as a preview picture arrives.
  static QImage Picture(int width, int height, QColor colour) {
    QImage picture(width, height, QImage::Format_BGR888);
    picture.fill(colour);
    return picture;
  }
  // Reads the preview's current picture, so coordinates are in the 372 x 210 area.
  QColor ShownAt(int x, int y) const { return Window.imgPreview->Picture().pixelColor(x, y); }

  test::TempDir Snapshots;
  TMediaConverter Converter;
  QImage Frame;
  // The window is given Frame itself, so assigning Frame later changes what the next refresh
  // shows.
  TfrmProgress Window{Converter, Frame, Global, Scripted.Messages, nullptr};
};

TEST_F(ProgressWindowTest, ControlsAndTheirTexts) {
  Open();
  EXPECT_EQ(Window.windowTitle(), QStringLiteral("Progress"));
  EXPECT_EQ(Window.size(), QSize(420, 460));
  EXPECT_TRUE(Window.isModal());
  EXPECT_EQ(Window.imgPreview->size(), QSize(372, 210));
  QStringList captions;
  for (const QLabel* l : Window.findChildren<QLabel*>()) {
    // Only captions have a buddy, which keeps the value labels out of the list.
    if (l->buddy()) captions << l->text();
  }
  for (const char* caption :
       {"Current Time:", "Length:", "File Size:", "Progress:", "File:", "Speed:", "Time Left:"}) {
    EXPECT_TRUE(captions.contains(QLatin1String(caption))) << caption;
  }
  EXPECT_EQ(Window.ckShutDown->text(), QStringLiteral("Shut down computer after conversion"));
  EXPECT_EQ(Window.ckOpen->text(), QStringLiteral("Open the output folder after conversion"));
  EXPECT_EQ(Window.imgbtnSnap->toolTip(), QStringLiteral("Save snapshot picture"));
  EXPECT_EQ(Window.btnPause->text(), QStringLiteral("Pause"));
  EXPECT_EQ(Window.btnResume->text(), QStringLiteral("Resume"));
  EXPECT_EQ(Window.btnCancel->text(), QStringLiteral("Cancel"));
  EXPECT_EQ(Window.Timer1->interval(), 100);
  EXPECT_EQ(Window.progbarFile->minimum(), 0);
  EXPECT_EQ(Window.progbarFile->maximum(), 100);
  EXPECT_TRUE(Window.progbarFile->isTextVisible());
  for (const char* name :
       {"imgPreview", "lblTime", "lblLength", "lblSize", "lblProgress", "lblOutput", "progbarFile",
        "ckShutDown", "ckOpen", "imgbtnSnap", "btnPause", "btnResume", "btnCancel"}) {
    EXPECT_NE(Window.findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
  }
}

TEST_F(ProgressWindowTest, EveryShowStartsAfresh) {
  Open();
  Window.ShowProgress({40, "3 Second", "8 Second", "120 kb", "[1/2]",
                       "/home/someone/Videos/holidays/2024/summer_day_...avi", "", "1.5x",
                       "0:00:04"});
  Frame = Picture(64, 48, Qt::red);
  // (186, 105) is the centre of the area; this waits for the timer to carry the red picture over.
  ASSERT_TRUE(test::WaitUntil([&] { return ShownAt(186, 105) == QColor(Qt::red); }));
  test::SaveScreenshot(&Window, QStringLiteral("progress-window-texts"));
  Window.ckOpen->setChecked(false);
  Window.ckShutDown->setChecked(true);
  QTest::mouseClick(Window.btnPause, Qt::LeftButton);
  QTest::mouseClick(Window.btnCancel, Qt::LeftButton);
  // Cancel hides the window and stops the refresh timer.
  EXPECT_FALSE(Window.isVisible());
  EXPECT_FALSE(Window.Timer1->isActive());

  // Frame is cleared before reopening, so the second show starts without a picture.
  Frame = QImage();
  Open();
  for (QLabel* l : {Window.lblTime, Window.lblLength, Window.lblSize, Window.lblProgress,
                    Window.lblOutput, Window.lblSpeed, Window.lblTimeLeft}) {
    EXPECT_TRUE(l->text().isEmpty()) << l->objectName().toStdString();
  }
  EXPECT_EQ(Window.progbarFile->value(), 0);
  EXPECT_TRUE(Window.ckOpen->isChecked());      // checked again at every show
  EXPECT_TRUE(Window.ckShutDown->isChecked());  // kept between batches
  // The pause from before Cancel is not carried over.
  EXPECT_TRUE(Window.btnPause->isEnabled());
  EXPECT_FALSE(Window.btnResume->isEnabled());
  EXPECT_TRUE(Window.Timer1->isActive());
  // Before a picture arrives the area is plain A6 CA F0.
  QTest::qWait(2 * TfrmProgress::kRefreshMs);
  // After two refresh periods the timer has run, yet the area is still background.
  const QImage shown = Window.imgPreview->Picture();
  EXPECT_EQ(shown.pixelColor(0, 0), QColor(0xA6, 0xCA, 0xF0));
  EXPECT_EQ(shown.pixelColor(186, 105), QColor(0xA6, 0xCA, 0xF0));
  QTest::mouseClick(Window.btnCancel, Qt::LeftButton);
}

TEST_F(ProgressWindowTest, ThePictureIsFittedIntoTheArea) {
  Open();
  // 4:3 spans the height and leaves 46 columns on each side.
  Frame = Picture(640, 480, QColor(200, 30, 40));
  // 640 x 480 scaled by 210 / 480 is 280 wide, placed at (372 - 280) / 2 = 46, so it covers
  // columns 46 to 325. Columns 45 and 327 are checked, clear of the edges.
  ASSERT_TRUE(test::WaitUntil([&] { return ShownAt(186, 105) == QColor(200, 30, 40); }));
  EXPECT_EQ(ShownAt(45, 105), QColor(0xA6, 0xCA, 0xF0));
  EXPECT_EQ(ShownAt(47, 0), QColor(200, 30, 40));
  EXPECT_EQ(ShownAt(47, 209), QColor(200, 30, 40));
  EXPECT_EQ(ShownAt(324, 105), QColor(200, 30, 40));
  EXPECT_EQ(ShownAt(327, 105), QColor(0xA6, 0xCA, 0xF0));
  // A wide picture spans the width, with bands above and below.
  Frame = Picture(372, 100, QColor(20, 200, 40));
  // 372 x 100 keeps its size and is placed at (210 - 100) / 2 = 55, covering rows 55 to 154; rows
  // 54 and 156 lie outside.
  ASSERT_TRUE(test::WaitUntil([&] { return ShownAt(186, 105) == QColor(20, 200, 40); }));
  EXPECT_EQ(ShownAt(0, 54), QColor(0xA6, 0xCA, 0xF0));
  EXPECT_EQ(ShownAt(0, 56), QColor(20, 200, 40));
  EXPECT_EQ(ShownAt(371, 154), QColor(20, 200, 40));
  EXPECT_EQ(ShownAt(371, 156), QColor(0xA6, 0xCA, 0xF0));
  QTest::mouseClick(Window.btnCancel, Qt::LeftButton);
}

TEST_F(ProgressWindowTest, PauseAndResumeFollowEachOther) {
  Open();
  // Records each pausedChanged emission so its argument can be checked.
  QSignalSpy paused(&Window, &TfrmProgress::pausedChanged);
  QTest::mouseClick(Window.btnPause, Qt::LeftButton);
  EXPECT_TRUE(Window.Paused());
  EXPECT_FALSE(Window.btnPause->isEnabled());
  EXPECT_TRUE(Window.btnResume->isEnabled());
  QTest::mouseClick(Window.btnResume, Qt::LeftButton);
  EXPECT_FALSE(Window.Paused());
  EXPECT_TRUE(Window.btnPause->isEnabled());
  EXPECT_FALSE(Window.btnResume->isEnabled());
  ASSERT_EQ(paused.count(), 2);
  EXPECT_TRUE(paused[0][0].toBool());
  EXPECT_FALSE(paused[1][0].toBool());
  // Closing while paused leaves both windows' buttons as after Resume.
  QTest::mouseClick(Window.btnPause, Qt::LeftButton);
  // Escape while paused closes the window and resumes, emitting false last.
  QTest::keyClick(&Window, Qt::Key_Escape);
  EXPECT_FALSE(Window.isVisible());
  EXPECT_FALSE(Window.Paused());
  EXPECT_FALSE(paused.back()[0].toBool());
}

TEST_F(ProgressWindowTest, SnapshotWritesTheFullAndTheShownPicture) {
  Open();
  QTest::mouseClick(Window.imgbtnSnap, Qt::LeftButton);  // no picture yet: nothing
  EXPECT_FALSE(test::FileExists(Snapshots.Path() + "/shots/Snapshot_full.bmp"));

  Frame = Picture(640, 480, Qt::blue);
  ASSERT_TRUE(test::WaitUntil([&] { return ShownAt(186, 105) == QColor(Qt::blue); }));
  // With a picture, both the full frame and the preview as shown are written as BMP and as JPEG.
  QTest::mouseClick(Window.imgbtnSnap, Qt::LeftButton);
  const std::string folder = Snapshots.Path() + "/shots/";
  const QImage full(QString::fromStdString(folder + "Snapshot_full.bmp"));
  const QImage small(QString::fromStdString(folder + "Snapshot_small.bmp"));
  EXPECT_EQ(full.size(), QSize(640, 480));
  EXPECT_EQ(small.size(), QSize(372, 210));
  EXPECT_EQ(small.pixelColor(10, 105), QColor(0xA6, 0xCA, 0xF0));  // as shown, background too
  EXPECT_EQ(small.pixelColor(186, 105), QColor(Qt::blue));
  EXPECT_EQ(QImage(QString::fromStdString(folder + "Snapshot_full.jpg")).size(), QSize(640, 480));
  EXPECT_EQ(QImage(QString::fromStdString(folder + "Snapshot_small.jpg")).size(), QSize(372, 210));
  EXPECT_TRUE(Scripted.Desktop.Folders.isEmpty());  // the folder is not opened
  QTest::mouseClick(Window.btnCancel, Qt::LeftButton);
}

}  // namespace
}  // namespace marten
