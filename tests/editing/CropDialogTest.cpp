#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "editing/CropDialog.h"
#include "editing/EditedRowsFake.h"
#include "support/gui/GuiTest.h"

namespace marten::test {
namespace {

// Mouse events in the tracker's own coordinates at the moment they are sent, as Qt delivers them.
void Send(TRectTracker* t, QEvent::Type type, QPoint parentPoint, Qt::MouseButtons held) {
  const QPointF own = parentPoint - t->pos();
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, own, t->mapToGlobal(own), button, held, Qt::NoModifier);
  QApplication::sendEvent(t, &event);
}

class CropDialogTest : public TGuiTest {
 protected:
  ~CropDialogTest() override {
    if (Dialog) Dialog->hide();
  }

  static std::string Vga() {
    return MakeMedia("crop-640x480.avi",
                     "-f lavfi -i testsrc=size=640x480:rate=10:duration=3 -c:v mpeg4 -q:v 3");
  }

  TfrmCrop& Show() {
    Dialog.reset();
    Dialog = std::make_unique<TfrmCrop>(Global, Rows, "");
    Dialog->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(Dialog.get()));
    return *Dialog;
  }

  TfrmCrop& ShowFile(const std::string& file) {
    Rows = {};
    Rows.Add(file);
    Rows.Selected = 0;
    return Show();
  }

  // Presses at `from` (window coordinates), moves in single pixels by (dx, dy), releases.
  void Drag(QPoint from, int dx, int dy) {
    TRectTracker* t = Dialog->RectTracker;
    Send(t, QEvent::MouseButtonPress, from, Qt::LeftButton);
    QPoint at = from;
    const int steps = std::max(std::abs(dx), std::abs(dy));
    for (int i = 1; i <= steps; ++i) {
      at = from + QPoint(dx * i / steps, dy * i / steps);
      Send(t, QEvent::MouseMove, at, Qt::LeftButton);
    }
    Send(t, QEvent::MouseButtonRelease, at, Qt::NoButton);
  }

  TRowsFake Rows;
  std::unique_ptr<TfrmCrop> Dialog;
};

TEST_F(CropDialogTest, SpinBoxesScaleToEvenSourcePixelsAndStopAtTenPixels) {
  TfrmCrop& dialog = ShowFile(Vga());
  // 640 x 480 fitted into the 420 x 303 picture at (30, 36): 404 x 303, 8 pixels in.
  ASSERT_EQ(dialog.PictureRect(), (TEdgeRect{38, 36, 442, 339}));
  EXPECT_EQ(dialog.RectTracker->Bounds(), (TTrackerBounds{38, 36, 404, 303}));
  EXPECT_TRUE(dialog.RectTracker->isVisible());
  EXPECT_EQ(dialog.pgcEdit->currentWidget(), dialog.tsEffect);
  EXPECT_FALSE(dialog.tsCrop->isEnabled());

  dialog.spedUp->setValue(10);
  EXPECT_EQ(dialog.SourceCrop().Top, 16);  // round(10 x 480 / 303) = 16
  dialog.spedLeft->setValue(11);
  EXPECT_EQ(dialog.SourceCrop().Left, 16);  // round(11 x 640 / 404) = 17, made even
  EXPECT_EQ(dialog.RectTracker->Bounds(), (TTrackerBounds{49, 46, 393, 293}));

  dialog.spedDown->setValue(283);
  EXPECT_EQ(dialog.RectTracker->Bounds().Height, 10);
  struct {
    QSpinBox* Spin;
    int Value, Back;
  } const refused[] = {{dialog.spedDown, 284, 283}, {dialog.spedUp, 11, 10}};
  for (const auto& r : refused) {
    r.Spin->setValue(r.Value);
    EXPECT_EQ(r.Spin->value(), r.Back) << r.Spin->objectName().toStdString();
    EXPECT_EQ(dialog.RectTracker->Bounds().Height, 10);
  }
  dialog.spedDown->setValue(280);  // back out is allowed
  EXPECT_EQ(dialog.RectTracker->Bounds().Height, 13);

  QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
  const TlvFilesRecord& r = *Rows.Records[0];
  EXPECT_EQ((std::array{r.CropUpView, r.CropLeftView, r.CropRightView, r.CropDownView}),
            (std::array{10, 11, 0, 280}));
  // Down: round(280 x 480 / 303) = 444.
  EXPECT_EQ((std::array{r.CropTop, r.CropLeft, r.CropRight, r.CropBottom}),
            (std::array{16, 16, 0, 444}));
}

TEST_F(CropDialogTest, DraggedTrackerIsHeldInThePictureAndWritesTheSpinBoxes) {
  TlvFilesRecord& record = Rows.Add(Vga());
  record.CropUpView = 50;
  record.CropLeftView = 50;
  Rows.Selected = 0;
  TfrmCrop& dialog = Show();
  ASSERT_EQ(dialog.RectTracker->Bounds(), (TTrackerBounds{88, 86, 354, 253}));
  // A move past the top-left corner keeps the size and stops at the picture.
  Drag({200, 200}, -100, -100);
  EXPECT_EQ(dialog.RectTracker->Bounds(), (TTrackerBounds{38, 36, 354, 253}));
  EXPECT_EQ(dialog.spedUp->value(), 0);
  EXPECT_EQ(dialog.spedLeft->value(), 0);
  EXPECT_EQ(dialog.spedRight->value(), 50);
  EXPECT_EQ(dialog.spedDown->value(), 50);
  EXPECT_EQ(dialog.SourceCrop().Right, 78);  // round(50 x 640 / 404) = 79, made even
}

TEST_F(CropDialogTest, OkKeepsOrigAndCentAndTurnsOtherFitModesIntoFull) {
  const std::string clip = Vga();
  struct {
    const char* Before;
    const char* After;
  } const cases[] = {
      {"full", "full"}, {"lbox", "lbox"}, {"orig", "orig"}, {"cent", "cent"}, {"pan", "full"},
  };
  for (const auto& c : cases) {
    Rows = {};
    Rows.Add(clip).ZoomMode = c.Before;
    Rows.Selected = 0;
    TfrmCrop& dialog = Show();
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    EXPECT_EQ(Rows.Records[0]->ZoomMode, c.After) << c.Before;
  }
}

TEST_F(CropDialogTest, EffectBarsAndSpinBoxesMoveTogetherAndResetToNeutral) {
  TlvFilesRecord& record = Rows.Add(Vga());
  record.Brightness = 300;
  record.Contrast = 20;
  record.Saturation = 100;
  record.Exposure = 50;
  record.ProcessText = true;
  Rows.Selected = 0;
  TfrmCrop& dialog = Show();
  struct {
    QSlider* Bar;
    QSpinBox* Spin;
    int Shown, Typed;
  } const bars[] = {{dialog.trcBrightness, dialog.spedtBrightness, 300, 512},
                    {dialog.trcContrast, dialog.spedtContrast, 20, -100},
                    {dialog.trcSaturation, dialog.spedtSaturation, 100, 0},
                    {dialog.trcExposure, dialog.spedtExposure, 50, -255}};
  for (const auto& b : bars) {
    EXPECT_EQ(b.Bar->value(), b.Shown) << b.Bar->objectName().toStdString();
    EXPECT_EQ(b.Spin->value(), b.Shown);
    b.Spin->setValue(b.Typed);
    EXPECT_EQ(b.Bar->value(), b.Typed);
  }
  EXPECT_TRUE(dialog.chkProcessText->isChecked());
  QTest::mouseClick(dialog.btnEffectReset, Qt::LeftButton);
  EXPECT_EQ(dialog.spedtBrightness->text(), QStringLiteral("255"));
  EXPECT_EQ(dialog.spedtContrast->text(), QStringLiteral("0"));
  EXPECT_EQ(dialog.spedtSaturation->text(), QStringLiteral("255"));
  EXPECT_EQ(dialog.spedtExposure->text(), QStringLiteral("0"));
  EXPECT_FALSE(dialog.chkProcessText->isChecked());
  dialog.trcSaturation->setValue(0);
  QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
  EXPECT_EQ(record.Brightness, 255);
  EXPECT_EQ(record.Contrast, 0);
  EXPECT_EQ(record.Saturation, 0);
  EXPECT_EQ(record.Exposure, 0);
  EXPECT_FALSE(record.ProcessText);
}

TEST_F(CropDialogTest, RefreshShowsTheCutPictureWithTheEffects) {
  TfrmCrop& dialog = ShowFile(Vga());
  dialog.spedUp->setValue(38);
  dialog.spedRight->setValue(50);
  dialog.trcSaturation->setValue(0);  // grey
  ASSERT_TRUE(WaitUntil([&] { return dialog.DrawnSerial() > 0; }));
  const TCropBands crop = dialog.SourceCrop();
  EXPECT_EQ(crop.Top, 60);
  EXPECT_EQ(crop.Right, 78);
  const TBitmap24& out = dialog.OutputFrame();
  EXPECT_EQ(out.Width(), 640 - 78);
  EXPECT_EQ(out.Height(), 480 - 60);
  int coloured = 0;
  for (int y = 0; y < out.Height(); y += 7) {
    const uint8_t* row = out.Scanline(y);
    for (int x = 0; x < out.Width(); x += 7) {
      const uint8_t* p = row + 3 * x;
      coloured += std::abs(p[0] - p[1]) > 2 || std::abs(p[1] - p[2]) > 2;
    }
  }
  EXPECT_EQ(coloured, 0) << "saturation 0 leaves grey";
  dialog.trcSaturation->setValue(255);
  dialog.trcContrast->setValue(40);
  const uint64_t before = dialog.DrawnSerial();
  ASSERT_TRUE(WaitUntil([&] { return dialog.DrawnSerial() > before; }));
  SaveScreenshot(&dialog, QStringLiteral("crop-window"));
}

TEST_F(CropDialogTest, AutoCropFindsTheBlackBorders) {
  struct {
    const char* Name;
    const char* Args;
    TCropBands Expected;  // top, bottom, left, right
  } const cases[] = {
      {"crop-letterbox.avi",
       "-f lavfi -i color=c=0x6080a0:size=640x360:rate=5:duration=2 "
       "-vf pad=640:480:0:60:black -c:v mpeg4 -q:v 2",
       {60, 60, 0, 0}},
      {"crop-pillarbox.avi",
       "-f lavfi -i color=c=0xa08060:size=480x480:rate=5:duration=2 "
       "-vf pad=640:480:80:0:black -c:v mpeg4 -q:v 2",
       {0, 0, 80, 80}},
  };
  for (const auto& c : cases) {
    TfrmCrop& dialog = ShowFile(MakeMedia(c.Name, c.Args));
    QTest::mouseClick(dialog.btnAutoCrop, Qt::LeftButton);
    // The search runs beside the window, whose button waits for the answer (a minute for a
    // sanitizer's build; a plain one answers in a fraction of a second).
    EXPECT_FALSE(dialog.btnAutoCrop->isEnabled()) << c.Name;
    ASSERT_TRUE(WaitUntil([&] { return dialog.btnAutoCrop->isEnabled(); }, 60000)) << c.Name;
    // Bands of even width are found exactly, not through the preview's scale.
    const TCropBands got = dialog.SourceCrop();
    EXPECT_EQ(got.Top, c.Expected.Top) << c.Name;
    EXPECT_EQ(got.Bottom, c.Expected.Bottom) << c.Name;
    EXPECT_EQ(got.Left, c.Expected.Left) << c.Name;
    EXPECT_EQ(got.Right, c.Expected.Right) << c.Name;
    EXPECT_EQ(dialog.RectTracker->Bounds(),
              TrackerFromView({dialog.spedUp->value(), dialog.spedLeft->value(),
                               dialog.spedRight->value(), dialog.spedDown->value()},
                              dialog.PictureRect()))
        << c.Name;
    // Ok stores them so.
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    const TlvFilesRecord& r = *Rows.Record(0);
    EXPECT_EQ((TCropBands{r.CropTop, r.CropBottom, r.CropLeft, r.CropRight}), c.Expected) << c.Name;
  }
  // A view changed by hand after the search is the hand's crop again.
  TfrmCrop& dialog = ShowFile(MakeMedia(cases[1].Name, cases[1].Args));
  QTest::mouseClick(dialog.btnAutoCrop, Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return dialog.btnAutoCrop->isEnabled(); }, 60000));
  const int left = dialog.spedLeft->value();
  dialog.spedLeft->setValue(left + 10);
  EXPECT_EQ(
      dialog.SourceCrop(),
      SourceCropFromView({dialog.spedUp->value(), dialog.spedLeft->value(),
                          dialog.spedRight->value(), dialog.spedDown->value()},
                         640, 480, dialog.PictureRect().Width(), dialog.PictureRect().Height()));
}

// A phone clip stored lying (96 x 64, black bars of 16 pixels at its stored left) that a viewer
// sees turned a quarter clockwise: the window shows and cuts it upright (64 x 96, the bar on top),
// and Ok stores the bands of the picture as stored, which the conversion turns upright after.
TEST_F(CropDialogTest, ATurnedClipIsCutUprightAndStoredAsItLies) {
  const std::string turned = MakeTurnedMedia(
      "crop-turned.mp4",
      "-f lavfi -i color=c=0xa08060:size=80x64:rate=5:duration=2 -vf pad=96:64:16:0:black "
      "-c:v mpeg4 -q:v 2",
      90);
  TfrmCrop& dialog = ShowFile(turned);
  EXPECT_EQ(dialog.Turn(), 90);
  EXPECT_EQ(dialog.VideoWidth(), 64);
  EXPECT_EQ(dialog.VideoHeight(), 96);
  EXPECT_LT(dialog.PictureRect().Width(), dialog.PictureRect().Height()) << "shown standing";
  QTest::mouseClick(dialog.btnAutoCrop, Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return dialog.btnAutoCrop->isEnabled(); }, 60000));
  const TCropBands got = dialog.SourceCrop();
  EXPECT_LE(std::abs(got.Top - 16), 2) << "the stored left bar is the upright top";
  EXPECT_EQ(got.Left, 0);
  EXPECT_EQ(got.Bottom, 0);
  ASSERT_TRUE(WaitUntil([&] { return dialog.DrawnSerial() > 0; }));
  SaveScreenshot(&dialog, QStringLiteral("crop-window-turned"));
  QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
  const TlvFilesRecord& r = *Rows.Record(0);
  EXPECT_EQ(r.CropLeft, got.Top);
  EXPECT_EQ(r.CropTop, got.Right);
  EXPECT_EQ(r.CropBottom, got.Left);
  EXPECT_EQ(r.CropRight, got.Bottom);
}

// The phone clip of the shared media, upright and in its display shape.
TEST_F(CropDialogTest, ThePhoneClipShowsUpright) {
  const std::string phone = SharedMediaFile("exo-portrait_4k60.mp4");
  if (phone.empty()) GTEST_SKIP() << "the shared media folder is not there";
  TfrmCrop& dialog = ShowFile(phone);
  EXPECT_NE(dialog.Turn(), 0);
  EXPECT_EQ(dialog.VideoWidth(), 2160);
  EXPECT_EQ(dialog.VideoHeight(), 3840);
  EXPECT_LT(dialog.PictureRect().Width(), dialog.PictureRect().Height());
  ASSERT_TRUE(WaitUntil([&] { return dialog.DrawnSerial() > 0; }, 30000));
  SaveScreenshot(&dialog, QStringLiteral("crop-window-phone"));
}

TEST_F(CropDialogTest, WithoutAPictureOkWritesTheDesignValues) {
  const std::string sound =
      MakeMedia("crop-sound.wav", "-f lavfi -i sine=duration=2:sample_rate=22050 -c:a pcm_s16le");
  const std::string broken = Home.File("broken.avi");
  WriteFile(broken, "this is not a video\n");
  struct {
    const char* What;
    std::string File;
    bool Opens;
  } const cases[] = {{"sound only", sound, true}, {"not a media file", broken, false}};
  for (const auto& c : cases) {
    Rows = {};
    TlvFilesRecord& record = Rows.Add(c.File);
    record.CropUpView = 5;
    Rows.Selected = 0;
    TfrmCrop& dialog = Show();
    EXPECT_FALSE(dialog.RectTracker->isVisible()) << c.What;
    EXPECT_EQ(dialog.imgbtnPause->isEnabled(), c.Opens) << c.What;
    EXPECT_FALSE(dialog.btnAutoCrop->isEnabled()) << c.What;
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    EXPECT_EQ(record.Brightness, 256) << c.What;
    EXPECT_EQ(record.Saturation, 256) << c.What;
    EXPECT_EQ(record.CropUpView, 0) << c.What;
    EXPECT_EQ(record.CropTop, 0) << c.What;
  }
}

TEST_F(CropDialogTest, PlayerButtonsPauseStopAndOpenTheFileAgain) {
  TfrmCrop& dialog = ShowFile(Vga());
  EXPECT_FALSE(dialog.imgbtnPlay->isEnabled());
  QTest::mouseClick(dialog.imgbtnPause, Qt::LeftButton);
  EXPECT_TRUE(dialog.imgbtnPlay->isEnabled());
  EXPECT_FALSE(dialog.imgbtnPause->isEnabled());
  QTest::mouseClick(dialog.imgbtnStop, Qt::LeftButton);
  EXPECT_EQ(dialog.DEDadiru().State(), psStop);
  EXPECT_FALSE(dialog.imgbtnStop->isEnabled());
  EXPECT_EQ(dialog.lblTime->text(), QStringLiteral("00:00:00"));
  EXPECT_EQ(dialog.lblPTS->text(), QStringLiteral("00:00:00"));
  EXPECT_EQ(dialog.trcPreview->PositionL(), 0);
  // Stopped, Play opens the file again and pictures come in once more.
  QTest::mouseClick(dialog.imgbtnPlay, Qt::LeftButton);
  EXPECT_FALSE(dialog.imgbtnPlay->isEnabled());
  EXPECT_TRUE(dialog.imgbtnStop->isEnabled());
  EXPECT_EQ(dialog.lblPTS->text(), QStringLiteral("0:00:03"));
  const uint64_t before = dialog.DrawnSerial();
  EXPECT_TRUE(WaitUntil([&] { return dialog.DrawnSerial() > before; }));
}

TEST_F(CropDialogTest, ClosingStopsThePlayer) {
  TfrmCrop& dialog = ShowFile(Vga());
  EXPECT_NE(dialog.DEDadiru().State(), psStop);
  QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.DEDadiru().State(), psStop);
  EXPECT_FALSE(dialog.Timer1->isActive());
}

// A window closed and gone while Auto crop searches waits for the search; its answer is dropped.
TEST_F(CropDialogTest, AWindowGoneDuringAutoCropWaitsForTheSearch) {
  const auto threads = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                         std::filesystem::directory_iterator());
  };
  // The threads of a window that played and went, so that those the libraries keep count too.
  ShowFile(Vga());
  Dialog.reset();
  const auto before = threads();
  TfrmCrop& dialog = ShowFile(Vga());
  QTest::mouseClick(dialog.btnAutoCrop, Qt::LeftButton);
  EXPECT_FALSE(dialog.btnAutoCrop->isEnabled()) << "the search is on";
  QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
  Dialog.reset();
  // The search ended with the window, not after it: no thread of it is left.
  EXPECT_LE(threads(), before);
  QCoreApplication::processEvents();  // the answer, posted to a window that is no more
  EXPECT_EQ(Rows.Record(0)->CropLeft, 0) << "the answer is dropped";
}

}  // namespace
}  // namespace marten::test
