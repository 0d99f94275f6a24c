#include <gtest/gtest.h>

#include <vector>

#include "player/PictureLayout.h"

namespace marten {
namespace {

TEST(PictureLayout, DisplaySize) {
  EXPECT_EQ(DisplaySize(370, 240, true, 720, 576), (TSize{370, 240}));
  EXPECT_EQ(DisplaySize(0, 0, true, 321, 241), (TSize{320, 240}));
  EXPECT_EQ(DisplaySize(0, 0, false, 0, 0), (TSize{640, 480}));
  EXPECT_EQ(DisplaySize(0, 0, true, -1, -1), (TSize{640, 480}));
}

TEST(PictureLayout, Placement) {
  const TSize display{370, 240};
  const struct {
    const char* what;
    float aspectRatio;
    AVRational sar;
    int width, height;
    TRect expected;
  } cases[] = {
      // a = 16/15 * 720/576 = 1.333: H 240, W 320, centred at x 25.
      {"PAL with 16:15 pixels", 0, {16, 15}, 720, 576, {25, 0, 320, 240}},
      // W = round(240 * 1.778) = 427 -> 426 > 370: W 370, H round(370 / 1.778) = 208.
      {"full HD", 0, {1, 1}, 1920, 1080, {0, 16, 370, 208}},
      {"unknown sample aspect", 0, {0, 1}, 1920, 1080, {0, 16, 370, 208}},
      {"forced 4:3", 4.0f / 3, {1, 1}, 1920, 1080, {25, 0, 320, 240}},
      {"fill", -1, {16, 15}, 720, 576, {0, 0, 370, 240}},
      // Odd widths are made even: 240 * 1.25 = 300; 240 * 1.2542 = 301.0 -> 300.
      {"odd width", 0, {1, 1}, 301, 240, {35, 0, 300, 240}},
  };
  for (const auto& c : cases) {
    const double a = PictureAspect(c.aspectRatio, display, c.sar, c.width, c.height);
    EXPECT_EQ(PlacePicture(a, display), c.expected) << c.what;
  }
}

TEST(PictureLayout, NegativeAspectBeforeTheDisplayIsKnown) {
  EXPECT_NEAR(PictureAspect(-1, {0, 0}, {1, 1}, 200, 100), 2.0, 1e-9);
}

TEST(PictureLayout, PlacementAddsTheOffsets) {
  EXPECT_EQ(PlacePicture(1.0, {100, 50}, 3, 4), (TRect{28, 4, 50, 50}));
}

std::vector<int16_t> Ring() {
  return std::vector<int16_t>(kSampleRingSize, 0);
}

TEST(Waveform, Delay) {
  // 4096 unplayed bytes of stereo = 1024 samples; 10 ms at 44.1 kHz = 441 samples.
  EXPECT_EQ(WaveformDelay(4096, 2, 0.010, 44100, 640), 1024 - 441 + 1280);
  // Never less than the width.
  EXPECT_EQ(WaveformDelay(0, 2, 1.0, 44100, 640), 640);
}

TEST(Waveform, StartsAtTheStrongestZeroCrossing) {
  std::vector<int16_t> ring = Ring();
  const int channels = 1;
  // A falling edge: positive before index 500 + 4, negative from 500 + 5.
  for (int i = 0; i < kSampleRingSize; ++i) ring[i] = 100;
  for (int i = 505; i < 600; ++i) ring[i] = -100;
  ring[500] = 3000;  // a - d is largest here
  const int start = WaveformStart(ring.data(), 1000, channels, 100);
  EXPECT_EQ(start, 500);
  // Without a sign change the start stays delay samples back.
  std::vector<int16_t> flat = Ring();
  EXPECT_EQ(WaveformStart(flat.data(), 1000, channels, 100), 900);
  // The start wraps around the ring.
  EXPECT_EQ(WaveformStart(flat.data(), 10, 2, 100), kSampleRingSize - 190);
}

TEST(Waveform, LinesPerChannel) {
  std::vector<int16_t> ring = Ring();
  const TSize display{4, 100};  // two bands of 50, scale 50 * 9 / 20 = 22
  // Interleaved stereo from index 10: left full scale up, right full scale down.
  for (int x = 0; x < 4; ++x) {
    ring[10 + 2 * x] = 32767;
    ring[10 + 2 * x + 1] = -32768;
  }
  const std::vector<TRect> lines = WaveformLines(ring.data(), 10, 2, display);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], (TRect{0, 25, 1, 21}));       // (32767 * 22) >> 15 = 21, downward
  EXPECT_EQ(lines[4], (TRect{0, 75 - 22, 1, 22}));  // -22, drawn upward from the centre
  EXPECT_EQ(lines[7].X, 3);
  EXPECT_EQ(WaveformSeparators(2, display), (std::vector<TRect>{{0, 50, 4, 1}}));
  EXPECT_TRUE(WaveformSeparators(1, display).empty());
}

}  // namespace
}  // namespace marten
