/*
 * Tests the main window's Edit menu items: crop, trim and water mark. Each test opens the window,
 * adds clips, then fires a menu item through WithModal, which runs its checks inside the dialog's
 * own event loop and closes the dialog by clicking its buttons. The checks cover what the dialogs
 * leave in the file list's records and whether a dialog is made anew or kept between uses. Two
 * tests also convert a file with the as-source profile and sample the output picture to see the
 * crop, colour effects and water marks drawn in.
 */
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <cstdlib>

#include "MainWindowTestSupport.h"
#include "editing/AutoCrop.h"
#include "editing/CropDialog.h"
#include "editing/CropGeometry.h"
#include "app/BitmapImage.h"
#include "editing/PictureEffects.h"
#include "editing/TrimDialog.h"
#include "editing/WaterMarkDialog.h"
#include "mainwindow/BatchController.h"
#include "mainwindow/MainMenus.h"
#include "mainwindow/PreviewPane.h"

namespace marten {
namespace {

class EditMenuTest : public test::TMainWindowTest {
 protected:
  // Runs `inside` once the modal window the menu item opens is up, then triggers the item.
  void WithModal(QAction* item, const std::function<void()>& inside) {
    // Stays false unless an event loop runs while trigger() is on the stack, so a menu item that
    // opens no modal window fails the check below.
    bool ran = false;
    // A zero-delay timer fires only when events are processed, which here is inside the modal
    // window's exec loop, so `inside` sees the window already shown.
    QTimer::singleShot(0, [&] {
      ran = true;
      inside();
    });
    item->trigger();
    EXPECT_TRUE(ran);
  }
};

TEST_F(EditMenuTest, CropStopsThePreviewIsMadeAnewAndTheVolumeIsReadAgain) {
  TfrmMain& w = Open();
  AddThroughDialog({Clip("first.avi")});
  // The preview must be playing beforehand, or the check that opening the crop window stops it
  // would prove nothing.
  w.PlayClick();
  ASSERT_FALSE(w.Preview().PlayerStopped());
  QPointer<TfrmCrop> first;
  WithModal(w.Menus().mnuEditCrop, [&] {
    first = w.Crop();
    ASSERT_TRUE(first && first->isVisible());
    EXPECT_TRUE(first->isModal());
    EXPECT_TRUE(w.Preview().PlayerStopped());
    EXPECT_TRUE(first->lblSource->text().endsWith(QStringLiteral("first.avi")));
    // The crop window's volume bar writes the key the main window reads back.
    Settings().WriteInteger("settings", "volume", 100);
    QTest::mouseClick(first->btnCancel, Qt::LeftButton);
  });
  EXPECT_EQ(w.Preview().trcVolume->PositionL(), 100);
  WithModal(w.Menus().mnuEditCrop, [&] {
    // QPointer turns null once the earlier crop window is destroyed, so a null here shows this is
    // a new window.
    EXPECT_TRUE(first.isNull()) << "the last crop window is gone";
    QTest::mouseClick(w.Crop()->btnCancel, Qt::LeftButton);
  });
  // Only the second crop window is left as a child; the first did not linger.
  EXPECT_EQ(w.findChildren<TfrmCrop*>().size(), 1);
}

TEST_F(EditMenuTest, TrimWritesTheSelectedRowAndIsKeptForTheNextTime) {
  TfrmMain& w = Open();
  const QString tenSeconds = CopyAs(
      test::MakeMedia("mw-10s.avi", "-f lavfi -i testsrc=size=64x48:rate=5:duration=10 -c:v mpeg4"),
      "ten.avi");
  AddThroughDialog({Clip("first.avi"), tenSeconds});
  List().SelectRow(1);
  TlvFilesRecord& record = *Files().Record(1);
  // Trim times are in millionths of a second: start 2000000 gives mark in 2, and length 5000000
  // gives mark out 2 + 5 = 7.
  record.TrimStart = 2000000;
  record.TrimLength = 5000000;
  TfrmTrim* trim = nullptr;
  WithModal(w.Menus().mnuEditTrim, [&] {
    trim = w.Trim();
    ASSERT_TRUE(trim && trim->isVisible());
    EXPECT_EQ(trim->MarkIn(), 2);
    EXPECT_EQ(trim->MarkOut(), 7);
    QTest::mouseClick(trim->btnOk, Qt::LeftButton);
  });
  EXPECT_EQ(record.TrimStart, 2000000);
  EXPECT_EQ(record.TrimLength, 5000000);
  // With the trim kept, the trimmed-length column shows the 5-second length, not the clip's 10.
  EXPECT_EQ(Files().Text(1, fcTrimmedLength), QStringLiteral("5"));
  WithModal(w.Menus().mnuEditTrim, [&] {
    // Unlike the crop and water mark windows, the trim window is the same object the second time.
    EXPECT_EQ(w.Trim(), trim);
    // Default clears the trim to start 0 and length 0, so the column falls back to the whole
    // ten-second clip.
    QTest::mouseClick(w.Trim()->btnDefault, Qt::LeftButton);
    QTest::mouseClick(w.Trim()->btnOk, Qt::LeftButton);
  });
  EXPECT_EQ(record.TrimStart, 0);
  EXPECT_EQ(record.TrimLength, 0);
  EXPECT_EQ(Files().Text(1, fcTrimmedLength), QStringLiteral("10"));
}

// The profile keeps the source's picture size, so the output is the cut picture itself.
const char kAsSourceProfile[] =
    "[formatInfo1]\nparaVideoSize=as source\nparaVideoBitRate=3000\nparaFrameRate=as source\n"
    "paraZoom=lbox\nparaVideoEncoder=libx264\nparaMaxBitrate=3000\nparaBufferSize=2000\n"
    "paraLevel=13\nparaGop=250\nparaCoder=0\nparaSampleRate=44100\nparaAudioBitRate=128\n"
    "paraChannel=2\nparaVolume=256\nparaAudioEncoder=libfaac\n";

TEST_F(EditMenuTest, CropAndEffectsSetInTheCropWindowReachTheConvertedFile) {
  test::TempDir output;
  // Output goes to a temporary folder with format code 1, the profile that keeps the source's
  // picture size and frame rate.
  WriteSettings("[settings]\nOutPutDir=" + output.Path() + "\nFormatCode=1\n" + kAsSourceProfile);
  TfrmMain& w = Open();
  // A flat picture inside a 40-pixel red frame, which the crop takes away.
  const std::string source =
      test::MakeMedia("edit-framed.avi",
                      "-f lavfi -i color=c=0x3060a0:size=240x160:rate=5:duration=2 "
                      "-vf pad=320:240:40:40:red -c:v mpeg4 -q:v 2");
  AddThroughDialog({CopyAs(source, "framed.avi")});
  WithModal(w.Menus().mnuEditCrop, [&] {
    TfrmCrop& crop = *w.Crop();
    // 320 x 240 shows 404 x 303: 50 preview pixels are round(39.6) = 40 source pixels.
    for (QSpinBox* spin : {crop.spedUp, crop.spedLeft, crop.spedRight, crop.spedDown}) {
      spin->setValue(50);
    }
    crop.spedtBrightness->setValue(300);
    crop.spedtContrast->setValue(30);
    crop.spedtSaturation->setValue(128);
    QTest::mouseClick(crop.btnOk, Qt::LeftButton);
  });
  const TlvFilesRecord& record = *Files().Record(0);
  // The crop is stored in source pixels: all four sides at 40, the width of the red frame.
  ASSERT_EQ((std::array{record.CropTop, record.CropBottom, record.CropLeft, record.CropRight}),
            (std::array{40, 40, 40, 40}));
  // Exposure was not touched in the dialog and stays 0.
  ASSERT_EQ((std::array{record.Brightness, record.Contrast, record.Saturation, record.Exposure}),
            (std::array{300, 30, 128, 0}));

  QSignalSpy ended(&w.Batch(), &TBatchController::batchEnded);
  QTest::mouseClick(w.btnStart, Qt::LeftButton);
  // The spy is connected before the click, so an end signalled during the click shows as a count;
  // otherwise it waits up to two minutes.
  ASSERT_TRUE(ended.count() > 0 || ended.wait(120000));
  EXPECT_EQ(Files().Text(0, fcProgress), QStringLiteral("100%"));

  const std::vector<TBitmap24> converted = SamplePictures(record.DestFile, 1);
  const std::vector<TBitmap24> original = SamplePictures(source, 1);
  ASSERT_EQ(converted.size(), 1u) << record.DestFile;
  ASSERT_EQ(original.size(), 1u);
  const TBitmap24& out = converted[0];
  // 320 - 40 - 40 = 240 and 240 - 40 - 40 = 160: the frame is gone and the size is otherwise
  // unchanged.
  ASSERT_EQ(out.Width(), 240);
  ASSERT_EQ(out.Height(), 160);
  // The expected picture comes from the source frame through the same crop and effect functions,
  // so the check compares the conversion with those functions.
  TBitmap24 expected = CroppedPicture(original[0], {40, 40, 40, 40});
  ApplyColorEffects(expected, 300, 30, 128);
  ASSERT_EQ(expected.Width(), 240);
  // The corners would show the red frame had the crop not been made.
  const std::pair<int, int> points[] = {{120, 80}, {6, 6}, {233, 6}, {6, 153}, {233, 153}};
  for (auto [x, y] : points) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(out.Scanline(y)[3 * x + c], expected.Scanline(y)[3 * x + c], 10)
          << "pixel " << x << "," << y << " channel " << c;
    }
  }
  // And the effects did change the picture.
  const TBitmap24 plain = CroppedPicture(original[0], {40, 40, 40, 40});
  int changed = 0;
  for (int c = 0; c < 3; ++c) {
    // Offset 360 is pixel x = 120 (three bytes a pixel) on row 80, the centre; a channel counts
    // when the effects moved it by more than 20.
    changed += std::abs(plain.Scanline(80)[360 + c] - expected.Scanline(80)[360 + c]) > 20;
  }
  EXPECT_GT(changed, 0);
}

TEST_F(EditMenuTest, WaterMarkEditorIsMadeAnewAndOkLandsInTheSelectedRow) {
  TfrmMain& w = Open();
  AddThroughDialog({Clip("first.avi"), Clip("second.avi")});
  List().SelectRow(1);
  w.PlayClick();
  ASSERT_FALSE(w.Preview().PlayerStopped());
  QPointer<TfrmWaterMark> first;
  WithModal(w.Menus().mnuEditWaterMark, [&] {
    first = w.WaterMark();
    ASSERT_TRUE(first && first->isVisible());
    EXPECT_TRUE(first->isModal());
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Water Mark"));
    EXPECT_TRUE(w.Preview().PlayerStopped());
    // Row 1 starts with no water marks, so the editor's list is empty.
    EXPECT_EQ(first->lsbox->count(), 0);
    QTest::mouseClick(first->btnAddText, Qt::LeftButton);
    QTest::mouseClick(first->btnOk, Qt::LeftButton);
  });
  // Only the selected row gets the mark; row 0 stays without one.
  EXPECT_TRUE(Files().Record(0)->WaterMarks.empty());
  ASSERT_EQ(Files().Record(1)->WaterMarks.size(), 1u);
  EXPECT_EQ(Files().Record(1)->WaterMarks[0]->Text, "Add Text");
  // A new text mark defaults to "Add Text" and ends at second 1.
  EXPECT_EQ(Files().Record(1)->WaterMarks[0]->EndSec, 1);
  WithModal(w.Menus().mnuEditWaterMark, [&] {
    EXPECT_TRUE(first.isNull()) << "the last editor is gone";
    ASSERT_TRUE(w.WaterMark());
    EXPECT_EQ(w.WaterMark()->lsbox->count(), 1);
    QTest::mouseClick(w.WaterMark()->btnDelete, Qt::LeftButton);
    QTest::mouseClick(w.WaterMark()->btnCancel, Qt::LeftButton);
  });
  // Delete followed by Cancel leaves the record as it was: Cancel throws away the editor's
  // changes.
  EXPECT_EQ(Files().Record(1)->WaterMarks.size(), 1u);
  EXPECT_EQ(w.findChildren<TfrmWaterMark*>().size(), 1);
}

TEST_F(EditMenuTest, TextAndImageSetInTheEditorAreDrawnIntoTheConvertedFile) {
  test::TempDir output;
  WriteSettings("[settings]\nOutPutDir=" + output.Path() + "\nFormatCode=1\n" + kAsSourceProfile);
  TfrmMain& w = Open();
  const std::string source = test::MakeMedia(
      "edit-flat-320x240.avi",
      "-f lavfi -i color=c=0x3060a0:size=320x240:rate=5:duration=2 -c:v mpeg4 -q:v 2");
  // 48 x 32 of red with a white box inside.
  const std::string logo = test::MakeMedia(
      "edit-logo.bmp",
      "-f lavfi -i color=c=0xE04020:size=48x32,drawbox=x=8:y=8:w=32:h=16:color=white:t=fill "
      "-frames:v 1");
  AddThroughDialog({CopyAs(source, "flat.avi")});
  // Queues the answer of the next file dialog, so Add Image picks the logo without user input.
  Scripted.Dialogs.Selections.push_back({QString::fromStdString(logo)});
  WithModal(w.Menus().mnuEditWaterMark, [&] {
    TfrmWaterMark& editor = *w.WaterMark();
    QTest::mouseClick(editor.btnAddText, Qt::LeftButton);
    editor.trcTextTran->SetPositionL(255);
    editor.trcTextHoriz->SetPositionL(20);
    editor.trcTextVert->SetPositionL(20);
    QTest::mouseClick(editor.btnAddImage, Qt::LeftButton);
    // The position bars now act on the newly added image, as the ImageLeft check of 200 confirms.
    editor.trcTextHoriz->SetPositionL(200);
    editor.trcTextVert->SetPositionL(150);
    QTest::mouseClick(editor.btnOk, Qt::LeftButton);
  });
  const TlvFilesRecord& record = *Files().Record(0);
  ASSERT_EQ(record.WaterMarks.size(), 2u);
  const TWmRec& text = *record.WaterMarks[0];
  ASSERT_EQ(text.TextLeft, 20);
  ASSERT_EQ(text.TextTop, 20);
  ASSERT_TRUE(text.OpaqueBack);
  ASSERT_EQ(record.WaterMarks[1]->ImageLeft, 200);

  QSignalSpy ended(&w.Batch(), &TBatchController::batchEnded);
  QTest::mouseClick(w.btnStart, Qt::LeftButton);
  ASSERT_TRUE(ended.count() > 0 || ended.wait(120000));
  EXPECT_EQ(Files().Text(0, fcProgress), QStringLiteral("100%"));
  const std::vector<TBitmap24> converted = SamplePictures(record.DestFile, 1);
  ASSERT_EQ(converted.size(), 1u) << record.DestFile;
  const TBitmap24& out = converted[0];
  ASSERT_EQ(out.Width(), 320);
  // Expected colours at sample points: the image sits at 200,150, so 204,178 is on red below the
  // white box, and 224,166 is inside the box, which covers 8 to 40 across and 8 to 24 down.
  const struct {
    const char* What;
    int X, Y;
    int Red, Green, Blue;
  } points[] = {
      {"the source", 160, 100, 0x30, 0x60, 0xA0},
      // The text box's background below the glyphs: green at full opacity.
      {"text background", 24, 20 + text.TextHeight - 3, 0, 128, 0},
      {"image", 204, 178, 0xE0, 0x40, 0x20},
      {"image's white box", 224, 166, 255, 255, 255},
  };
  for (const auto& p : points) {
    // Pixels are stored blue, green, red, so px[2] is red and px[0] is blue; the tolerance of 24
    // allows for encoding loss.
    const uint8_t* px = out.Scanline(p.Y) + 3 * p.X;
    EXPECT_NEAR(px[2], p.Red, 24) << p.What;
    EXPECT_NEAR(px[1], p.Green, 24) << p.What;
    EXPECT_NEAR(px[0], p.Blue, 24) << p.What;
  }
  // Saves the converted frame as a screenshot for inspection; the test checks nothing in it.
  QLabel frame;
  frame.setPixmap(QPixmap::fromImage(ImageOfBitmap(out)));
  frame.resize(out.Width(), out.Height());
  test::SaveScreenshot(&frame, QStringLiteral("converted-watermarks"));
}

}  // namespace
}  // namespace marten
