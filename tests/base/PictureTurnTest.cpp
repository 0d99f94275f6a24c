#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "base/PictureTurn.h"

namespace marten {
namespace {

// Each pixel of a picture its own colour: (x, y, 7).
TBitmap24 Numbered(int width, int height) {
  TBitmap24 b(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = b.Scanline(y) + 3 * x;
      p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = 7;
    }
  }
  return b;
}

std::array<int, 2> Origin(const TBitmap24& b, int x, int y) {
  const uint8_t* p = b.Scanline(y) + 3 * x;
  return {p[0], p[1]};
}

TEST(PictureTurn, EachQuarterTurnPutsEveryPixelWhereAViewerSeesIt) {
  // A 37 x 3 picture, wider than a tile and of odd sides: where its corners and one inner pixel
  // (stored x, y) land in the turned picture.
  const TBitmap24 stored = Numbered(37, 3);
  const struct {
    int Turn, Width, Height;
    std::array<int, 2> TopLeft, TopRight, BottomLeft, At1x2;  // stored (x, y) shown there
  } cases[] = {
      {0, 37, 3, {0, 0}, {36, 0}, {0, 2}, {1, 2}},
      {90, 3, 37, {0, 2}, {0, 0}, {36, 2}, {2, 1}},
      {180, 37, 3, {36, 2}, {0, 2}, {36, 0}, {35, 0}},
      {270, 3, 37, {36, 0}, {36, 2}, {0, 0}, {34, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Turn);
    const TBitmap24 turned = TurnedBitmap(stored, c.Turn);
    ASSERT_EQ(turned.Width(), c.Width);
    ASSERT_EQ(turned.Height(), c.Height);
    EXPECT_EQ(Origin(turned, 0, 0), c.TopLeft);
    EXPECT_EQ(Origin(turned, c.Width - 1, 0), c.TopRight);
    EXPECT_EQ(Origin(turned, 0, c.Height - 1), c.BottomLeft);
    EXPECT_EQ(Origin(turned, 1, 2), c.At1x2);
    // Turned back, the picture is the stored one again, row padding aside.
    const TBitmap24 back = TurnedBitmap(turned, (360 - c.Turn) % 360);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 37; ++x) ASSERT_EQ(Origin(back, x, y), Origin(stored, x, y));
    }
  }
  EXPECT_TRUE(SwapsSides(90) && SwapsSides(270) && !SwapsSides(180) && !SwapsSides(0));
}

TEST(PictureTurn, PlanesOfSingleBytesTurnWithTheirOwnStrides) {
  // A 4 x 2 plane in rows of 8 bytes turned clockwise into rows of 5: the right-hand padding of
  // both stays as it was.
  std::array<uint8_t, 16> plane{1, 2, 3, 4, 99, 99, 99, 99, 5, 6, 7, 8, 99, 99, 99, 99};
  std::array<uint8_t, 20> turned{};
  turned.fill(0);
  TurnPixels(plane.data(), 8, 4, 2, 1, 90, turned.data(), 5);
  const std::array<uint8_t, 20> expected{5, 1, 0, 0, 0, 6, 2, 0, 0, 0,
                                         7, 3, 0, 0, 0, 8, 4, 0, 0, 0};
  EXPECT_EQ(turned, expected);
}

TEST(PictureTurn, PlanesOfEverySizePutEachByteWhereTheRuleSays) {
  // Sizes across the eight-row and 64-pixel blocks of the fast path, and their remainders.
  const std::array<std::array<int, 2>, 5> sizes{{{70, 19}, {8, 8}, {3, 17}, {130, 64}, {1, 1}}};
  for (const auto& [width, height] : sizes) {
    std::vector<uint8_t> plane(static_cast<size_t>(width + 3) * height);
    for (size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<uint8_t>(i * 7 + 3);
    for (const int turn : {90, 180, 270}) {
      SCOPED_TRACE(testing::Message() << width << "x" << height << " " << turn);
      const bool swap = SwapsSides(turn);
      const int turnedWidth = swap ? height : width, turnedHeight = swap ? width : height;
      const int stride = turnedWidth + 5;
      std::vector<uint8_t> turned(static_cast<size_t>(stride) * turnedHeight, 0);
      TurnPixels(plane.data(), width + 3, width, height, 1, turn, turned.data(), stride);
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const int tx = turn == 90 ? height - 1 - y : turn == 180 ? width - 1 - x : y;
          const int ty = turn == 90 ? x : turn == 180 ? height - 1 - y : width - 1 - x;
          ASSERT_EQ(turned[static_cast<size_t>(ty) * stride + tx],
                    plane[static_cast<size_t>(y) * (width + 3) + x])
              << x << "," << y;
        }
      }
    }
  }
}

}  // namespace
}  // namespace marten
