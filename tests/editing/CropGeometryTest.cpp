#include <gtest/gtest.h>

#include "editing/CropGeometry.h"

namespace marten {
namespace {

// A 640 x 480 video drawn 404 x 303 at (10, 20).
const TEdgeRect kPicture{10, 20, 414, 323};

TEST(CropGeometry, ViewValuesScaleToEvenSourcePixels) {
  struct {
    TCropView View;
    int VideoW, VideoH, PicW, PicH;
    TCropBands Source;  // top, bottom, left, right
  } const cases[] = {
      {{10, 0, 0, 0}, 640, 480, 404, 303, {16, 0, 0, 0}},  // 15.84 -> 16
      {{0, 11, 0, 0}, 640, 480, 404, 303, {0, 0, 16, 0}},  // 17.43 -> 17 -> 16
      {{3, 5, 7, 9}, 640, 480, 404, 303, {4, 14, 8, 10}},  // 4.75, 14.26, 7.92, 11.09
      {{1, 1, 1, 1}, 640, 480, 404, 303, {2, 2, 2, 2}},    // 1.58 -> 2 each
      {{5, 3, 3, 5}, 404, 303, 404, 303, {4, 4, 2, 2}},    // same size: only made even
      {{2, 2, 2, 2}, 200, 100, 400, 200, {0, 0, 0, 0}},    // 1 row and column: odd, to 0
      {{5, 5, 5, 5}, 200, 100, 400, 200, {2, 2, 2, 2}},    // 2.5 -> 2 (halves to even)
      {{7, 7, 7, 7}, 200, 100, 400, 200, {4, 4, 4, 4}},    // 3.5 -> 4 (halves to even)
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SourceCropFromView(c.View, c.VideoW, c.VideoH, c.PicW, c.PicH), c.Source)
        << c.View.Up << " " << c.View.Left << " " << c.View.Right << " " << c.View.Down;
  }
}

TEST(CropGeometry, BandsOfTheUprightPictureTurnIntoTheStoredOnesAndBack) {
  // Upright bands top 2, bottom 4, left 6, right 8 of a picture stored turned by a clockwise
  // quarter (stored left is upright top, stored bottom is upright left, ...).
  const TCropBands up{2, 4, 6, 8};
  const struct {
    int Turn;
    TCropBands Stored;
  } cases[] = {
      {0, {2, 4, 6, 8}},
      {90, {8, 6, 2, 4}},
      {180, {4, 2, 8, 6}},
      {270, {6, 8, 4, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Turn);
    const TCropBands stored = StoredCropBands(up, c.Turn);
    EXPECT_EQ(stored, c.Stored);
    EXPECT_EQ(UprightCropBands(stored, c.Turn), up);
  }
}

TEST(CropGeometry, TrackerAndViewValuesAreInverse) {
  const TCropView view{10, 11, 12, 13};
  const TTrackerBounds t = TrackerFromView(view, kPicture);
  EXPECT_EQ(t, (TTrackerBounds{21, 30, 404 - 23, 303 - 23}));
  EXPECT_EQ(ViewFromTracker(t, kPicture), view);
  // Outside the picture counts as nothing cut.
  EXPECT_EQ(ViewFromTracker({8, 19, 410, 300}, kPicture), (TCropView{0, 0, 0, 4}));
}

TEST(CropGeometry, DraggedTrackerIsHeldInsideThePicture) {
  const TTrackerBounds down{60, 70, 100, 80};  // right 160, bottom 150
  struct {
    const char* What;
    TTrackerBounds Dragged;
    bool Move;
    TTrackerBounds Held;
  } const cases[] = {
      {"inside stays", {50, 60, 100, 80}, true, {50, 60, 100, 80}},
      {"move past the left keeps the width", {0, 70, 100, 80}, true, {10, 70, 100, 80}},
      {"resize past the left keeps the right edge", {0, 70, 160, 80}, false, {10, 70, 150, 80}},
      {"move past the top", {60, 5, 100, 80}, true, {60, 20, 100, 80}},
      {"resize past the top keeps the bottom edge", {60, 5, 100, 145}, false, {60, 20, 100, 130}},
      {"move past the right", {400, 70, 100, 80}, true, {314, 70, 100, 80}},
      {"resize past the right", {60, 70, 400, 80}, false, {60, 70, 354, 80}},
      {"move past the bottom", {60, 300, 100, 80}, true, {60, 243, 100, 80}},
      {"resize past the bottom", {60, 70, 100, 300}, false, {60, 70, 100, 253}},
      {"move past the corner", {390, 300, 100, 80}, true, {314, 243, 100, 80}},
      {"resize past the corner", {60, 70, 400, 300}, false, {60, 70, 354, 253}},
      // Within 2 pixels of the edges: the outline is still on the picture.
      {"the outline's margin", {9, 19, 100, 80}, true, {9, 19, 100, 80}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HoldTrackerInPicture(c.Dragged, down, c.Move, kPicture), c.Held) << c.What;
  }
}

TEST(CropGeometry, SpinBoxesMoveTheTrackerAndTheTenPixelLimitPutsTheValueBack) {
  TCropView last{0, 0, 0, 0};
  TTrackerBounds tracker = TrackerFromView(last, kPicture);
  TCropSpinResult r = ApplyCropSpin(ceUp, 10, last, tracker, kPicture);
  EXPECT_FALSE(r.Refused);
  EXPECT_EQ(r.Tracker, (TTrackerBounds{10, 30, 404, 293}));
  EXPECT_EQ(r.View, (TCropView{10, 0, 0, 0}));
  r = ApplyCropSpin(ceRight, -4, r.View, r.Tracker, kPicture);  // negative counts as 0
  EXPECT_EQ(r.View, (TCropView{10, 0, 0, 0}));

  // Down to the minimum height, then one more is refused and the last value comes back.
  r = ApplyCropSpin(ceDown, 283, r.View, r.Tracker, kPicture);
  ASSERT_FALSE(r.Refused);
  EXPECT_EQ(r.Tracker.Height, 10);
  const TCropSpinResult refused = ApplyCropSpin(ceUp, 11, r.View, r.Tracker, kPicture);
  EXPECT_TRUE(refused.Refused);
  EXPECT_EQ(refused.View.Up, 10);
  EXPECT_EQ(refused.Tracker, r.Tracker);
  // Going back is allowed.
  const TCropSpinResult back = ApplyCropSpin(ceDown, 280, r.View, r.Tracker, kPicture);
  EXPECT_FALSE(back.Refused);
  EXPECT_EQ(back.Tracker.Height, 13);
  // A jump that would leave less than the minimum is refused too.
  EXPECT_TRUE(ApplyCropSpin(ceLeft, 400, last, tracker, kPicture).Refused);
}

TEST(CropGeometry, SourceBandsShowAsViewValues) {
  EXPECT_EQ(ViewFromSourceCrop({60, 60, 0, 0}, 640, 480, 404, 303), (TCropView{38, 0, 0, 38}));
  EXPECT_EQ(SourceCropFromView({38, 0, 0, 38}, 640, 480, 404, 303), (TCropBands{60, 60, 0, 0}));
}

TEST(CropGeometry, PreviewPictureIsCutAndTurnedOnlyByNonNeutralEffects) {
  TBitmap24 frame(8, 6);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      uint8_t* p = frame.Scanline(y) + 3 * x;
      p[0] = static_cast<uint8_t>(10 * x);
      p[1] = static_cast<uint8_t>(20 * y);
      p[2] = 90;
    }
  }
  const TBitmap24 neutral = CropPreviewPicture(frame, {}, {2, 0, 4, 2});
  ASSERT_EQ(neutral.Width(), 2);
  ASSERT_EQ(neutral.Height(), 4);
  // Pixel (0, 0) of the output is (4, 2) of the frame, untouched by the neutral values.
  EXPECT_EQ(neutral.Scanline(0)[0], 40);
  EXPECT_EQ(neutral.Scanline(0)[1], 40);
  EXPECT_EQ(neutral.Scanline(0)[2], 90);

  const TBitmap24 grey = CropPreviewPicture(frame, {256, 0, 0, 0}, {2, 0, 4, 2});
  EXPECT_EQ(grey.Scanline(0)[0], (40 + 40 + 90) / 3);
  EXPECT_EQ(grey.Scanline(0)[2], (40 + 40 + 90) / 3);
  EXPECT_EQ(frame.Scanline(2)[12], 40) << "the frame itself is left";

  // Exposure alone still runs the colour routine first, whose brightness 255 lowers 255 to 254.
  TBitmap24 white(4, 2);
  white.Fill(255, 255, 255);
  EXPECT_EQ(CropPreviewPicture(white, {255, 0, 255, 10}, {}).Scanline(1)[3], 254);
  EXPECT_EQ(CropPreviewPicture(white, {255, 0, 255, 0}, {}).Scanline(1)[3], 255);

  EXPECT_TRUE(CropPreviewPicture(frame, {}, {3, 3, 0, 0}).Empty());
  EXPECT_TRUE(CroppedPicture(frame, {0, 0, 5, 5}).Empty());
}

}  // namespace
}  // namespace marten
