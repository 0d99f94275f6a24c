#include <gtest/gtest.h>

#include <array>
#include <climits>

#include "FlatBitmap.h"
#include "editing/BlendBitmap.h"

namespace marten {
namespace {

using test::Flat;
using test::PixelAt;
using test::TPixel;

struct TBlendCase {
  const char* Name;
  int SrcWidth, SrcHeight;
  int X, Y, Alpha;
  TPixel Dst, Src;
  // Where the source lands in the 8 x 6 destination, and what it gives there.
  int Left, Top, Right, Bottom;
  TPixel Out;
};

// Flat pictures: every pixel inside the expected rectangle has Out, every other keeps Dst.
TEST(BlendBitmap, OverlapAndIntegerBlend) {
  const TPixel dst{60, 100, 250}, src{201, 0, 255};
  // (128 * 60 + 128 * 201) div 256 = 130; (128 * 100) div 256 = 50; (128 * 250 + 128 * 255)
  // div 256 = 252.
  const TPixel half{130, 50, 252};
  // Alpha 255 keeps 1/256 of the frame: (60 + 255 * 201) div 256 = 200, 100 div 256 = 0,
  // (250 + 255 * 255) div 256 = 254.
  const TPixel full{200, 0, 254};
  const TBlendCase cases[] = {
      {"inside", 3, 2, 2, 1, 128, dst, src, 2, 1, 5, 3, half},
      {"alpha 255", 3, 2, 2, 1, 255, dst, src, 2, 1, 5, 3, full},
      {"alpha 0 leaves the frame", 3, 2, 2, 1, 0, dst, src, 0, 0, 0, 0, dst},
      {"alpha above 255 is opaque", 3, 2, 2, 1, 300, dst, src, 2, 1, 5, 3, full},
      {"alpha below 0 is none", 3, 2, 2, 1, -5, dst, src, 0, 0, 0, 0, dst},
      {"cut at the left and top", 4, 4, -2, -3, 128, dst, src, 0, 0, 2, 1, half},
      {"cut at the right and bottom", 4, 4, 6, 4, 128, dst, src, 6, 4, 8, 6, half},
      {"larger than the frame", 20, 20, -5, -5, 128, dst, src, 0, 0, 8, 6, half},
      {"just right of the frame", 4, 4, 8, 0, 128, dst, src, 0, 0, 0, 0, dst},
      {"just below the frame", 4, 4, 0, 6, 128, dst, src, 0, 0, 0, 0, dst},
      {"just left of the frame", 4, 4, -4, 0, 128, dst, src, 0, 0, 0, 0, dst},
      {"just above the frame", 4, 4, 0, -4, 128, dst, src, 0, 0, 0, 0, dst},
      {"far left", 4, 4, INT_MIN, 0, 128, dst, src, 0, 0, 0, 0, dst},
      {"far right", 4, 4, INT_MAX, INT_MAX, 128, dst, src, 0, 0, 0, 0, dst},
      {"far up", 4, 4, 0, INT_MIN, 128, dst, src, 0, 0, 0, 0, dst},
      {"empty source", 0, 0, 0, 0, 128, dst, src, 0, 0, 0, 0, dst},
  };
  for (const TBlendCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmap24 frame = Flat(8, 6, c.Dst);
    BlendBitmap(frame, Flat(c.SrcWidth, c.SrcHeight, c.Src), c.X, c.Y, c.Alpha);
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 8; ++x) {
        const bool inside = x >= c.Left && x < c.Right && y >= c.Top && y < c.Bottom;
        ASSERT_EQ(PixelAt(frame, x, y), inside ? c.Out : c.Dst) << "at " << x << "," << y;
      }
    }
  }
}

// A watermark at x -10 loses its first 10 columns: the frame's first column gets the source's
// eleventh, and nothing beyond the source's last column is drawn.
TEST(BlendBitmap, NegativePositionCutsTheFirstColumnsAndRows) {
  TBitmap24 mark(16, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 16; ++x) {
      uint8_t* p = mark.Scanline(y) + 3 * x;
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = 255;
    }
  }
  TBitmap24 frame = Flat(12, 4, {0, 0, 0});
  BlendBitmap(frame, mark, -10, -1, 255);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 12; ++x) {
      // 255 * v div 256 is v - 1 for 0 < v < 256, 0 for 0.
      const TPixel expected = x < 6 && y < 2 ? TPixel{x + 10 - 1, y + 1 - 1, 254} : TPixel{0, 0, 0};
      ASSERT_EQ(PixelAt(frame, x, y), expected) << "at " << x << "," << y;
    }
  }
}

// Two overlapping watermarks: the one blended later lies on top.
TEST(BlendBitmap, LaterWatermarkLiesOnTop) {
  TBitmap24 frame = Flat(10, 10, {0, 0, 0});
  BlendBitmap(frame, Flat(6, 6, {100, 100, 100}), 0, 0, 255);
  BlendBitmap(frame, Flat(6, 6, {200, 200, 200}), 4, 4, 255);
  EXPECT_EQ(PixelAt(frame, 2, 2), (TPixel{99, 99, 99}));     // the first alone
  EXPECT_EQ(PixelAt(frame, 5, 5), (TPixel{199, 199, 199}));  // (99 + 255 * 200) div 256
  EXPECT_EQ(PixelAt(frame, 8, 8), (TPixel{199, 199, 199}));  // the second alone
  EXPECT_EQ(PixelAt(frame, 8, 1), (TPixel{0, 0, 0}));
}

// Rows of 5 pixels are padded to 16 bytes: the padding is not a pixel and is never written.
TEST(BlendBitmap, RowPaddingIsLeftAlone) {
  TBitmap24 frame = Flat(5, 2, {10, 10, 10});
  frame.Scanline(0)[15] = 77;
  BlendBitmap(frame, Flat(5, 2, {250, 250, 250}), 0, 0, 200);
  EXPECT_EQ(frame.Scanline(0)[15], 77);
  EXPECT_EQ(PixelAt(frame, 4, 1), (TPixel{197, 197, 197}));  // (56 * 10 + 200 * 250) div 256
}

}  // namespace
}  // namespace marten
