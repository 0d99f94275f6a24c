/*
 * Checks how crop bands follow a change of picture size, the size left after cropping, and
 * cropping done by moving plane pointers within the same buffers.
 */
#include <gtest/gtest.h>

#include "engine/PictureGeometry.h"

namespace marten {
namespace {

// Bands scale by the ratio of the sizes and are then rounded down to even: 10 × 320 / 640 = 5
// becomes 4. A first size of zero gives no bands.
TEST(PictureGeometryTest, BandsFollowANewPictureSizeRoundedDownToEven) {
  const struct {
    TCropBands first;
    int firstWidth, firstHeight, width, height;
    TCropBands expected;
  } cases[] = {
      {{8, 0, 0, 0}, 640, 480, 320, 240, {4, 0, 0, 0}},
      {{10, 6, 16, 20}, 640, 480, 320, 240, {4, 2, 8, 10}},  // 5 and 3 round down
      {{10, 10, 10, 10}, 640, 480, 1280, 960, {20, 20, 20, 20}},
      {{8, 0, 0, 0}, 0, 0, 320, 240, {0, 0, 0, 0}},  // no first size: no bands
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RescaleCropBands(c.first, c.firstWidth, c.firstHeight, c.width, c.height),
              c.expected);
  }
  // The first two bands come off the height (480 − 8 − 4 = 468) and the last two off the width
  // (640 − 2 − 6 = 632).
  EXPECT_EQ(CroppedGeometry(640, 480, AV_PIX_FMT_YUV420P, {8, 4, 2, 6}),
            (TPictureGeometry{632, 468, AV_PIX_FMT_YUV420P}));
}

TEST(PictureGeometryTest, CropIsAViewOnTheSameBuffers) {
  AVFramePtr frame = MakeFrame();
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = 64;
  frame->height = 48;
  ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);
  uint8_t* const luma = frame->data[0];
  uint8_t* const chroma = frame->data[1];
  // No pixels are copied. Luma moves 8 rows down and 6 columns in, and 4:2:0 chroma moves by half
  // of each (4 rows, 3 columns).
  ASSERT_TRUE(CropPictureView(frame.get(), {8, 4, 6, 2}));
  EXPECT_EQ(frame->width, 56);
  EXPECT_EQ(frame->height, 36);
  EXPECT_EQ(frame->data[0], luma + 8 * frame->linesize[0] + 6);
  EXPECT_EQ(frame->data[1], chroma + 4 * frame->linesize[1] + 3);
  // Side bands adding up to 80 exceed the 56-pixel width, so the call fails.
  EXPECT_FALSE(CropPictureView(frame.get(), {0, 0, 40, 40}));  // wider than the picture
}

}  // namespace
}  // namespace marten
