#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <tuple>

#include "editing/PictureEffects.h"

namespace marten {
namespace {

using TPixel = std::array<int, 3>;  // blue, green, red

TBitmap24 OnePixel(TPixel p) {
  TBitmap24 bitmap(1, 1);
  bitmap.Fill(p[0], p[1], p[2]);
  return bitmap;
}

TPixel PixelAt(const TBitmap24& bitmap, int x, int y) {
  const uint8_t* p = bitmap.Scanline(y) + 3 * x;
  return {p[0], p[1], p[2]};
}

// Every grey level once, in a row.
TBitmap24 GreyRamp() {
  TBitmap24 bitmap(256, 1);
  for (int i = 0; i < 256; ++i) {
    uint8_t* p = bitmap.Scanline(0) + 3 * i;
    p[0] = p[1] = p[2] = static_cast<uint8_t>(i);
  }
  return bitmap;
}

struct TColorCase {
  TPixel In;
  int Brightness, Contrast, Saturation;
  TPixel Out;
};

// Worked by hand from the tables: contrast factor, pivot 170, brightness v = b*j + 256 - b
// shifted by 8, saturation weights ((i + 1) * s) >> 8.
TEST(PictureEffects, ColorEffectsMatchHandWorkedValues) {
  const TColorCase cases[] = {
      // Contrast alone (brightness and saturation 256 leave the levels).
      {{169, 169, 169}, 256, 99, 256, {106, 106, 106}},   // k = 1/cos(99 pi/200) = 63.66
      {{169, 169, 169}, 256, 100, 256, {106, 106, 106}},  // 100 counts as 99
      {{171, 100, 172}, 256, 99, 256, {234, 0, 255}},
      {{100, 200, 0}, 256, 50, 256, {71, 212, 0}},       // k = sqrt(2): 71.005, 212.43
      {{0, 255, 128}, 256, -50, 256, {50, 230, 140}},    // k = cos(0.7854)
      {{0, 255, 128}, 256, -100, 256, {170, 170, 170}},  // k close to 0: all toward 170
      // Brightness alone.
      {{0, 100, 255}, 128, 0, 256, {0, 50, 128}},
      {{0, 100, 255}, 0, 0, 256, {1, 1, 1}},    // v = 256 for every level
      {{0, 1, 100}, 512, 0, 256, {0, 1, 199}},  // v = -256 + 255 = -1 clamps to 0
      // Saturation alone: 0 is the mean of the channels, 512 doubles the distance from it.
      {{10, 20, 90}, 256, 0, 0, {40, 40, 40}},
      {{10, 20, 90}, 256, 0, 512, {0, 0, 140}},
      // The neutral record values are not the identity (which is why they are not applied).
      {{10, 20, 90}, 255, 0, 255, {9, 19, 89}},
      // All three together.
      {{10, 20, 90}, 300, 30, 300, {0, 0, 107}},
      {{10, 20, 90}, 200, -30, 100, {38, 41, 60}},
  };
  for (const TColorCase& c : cases) {
    TBitmap24 bitmap = OnePixel(c.In);
    ApplyColorEffects(bitmap, c.Brightness, c.Contrast, c.Saturation);
    EXPECT_EQ(PixelAt(bitmap, 0, 0), c.Out)
        << "b " << c.Brightness << " c " << c.Contrast << " s " << c.Saturation;
  }
}

TEST(PictureEffects, Contrast100BehavesAs99AndSaturation256KeepsChannels) {
  TBitmap24 at100 = GreyRamp(), at99 = GreyRamp();
  ApplyColorEffects(at100, 256, 100, 256);
  ApplyColorEffects(at99, 256, 99, 256);
  EXPECT_EQ(0, memcmp(at100.Bits(), at99.Bits(), at100.SizeInBytes()));

  // Saturation 256 with brightness 256 and contrast 0 leaves every channel of coloured pixels.
  TBitmap24 colours(64, 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 64; ++x) {
      uint8_t* p = colours.Scanline(y) + 3 * x;
      p[0] = static_cast<uint8_t>(x * 4);
      p[1] = static_cast<uint8_t>(255 - x * 3);
      p[2] = static_cast<uint8_t>(y * 60 + x);
    }
  }
  const TBitmap24 before = colours;
  ApplyColorEffects(colours, 256, 0, 256);
  EXPECT_EQ(0, memcmp(before.Bits(), colours.Bits(), before.SizeInBytes()));
}

TEST(PictureEffects, ContrastMinus100CollapsesTowardPivot) {
  TBitmap24 ramp = GreyRamp();
  ApplyColorEffects(ramp, 256, -100, 256);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(PixelAt(ramp, i, 0), (TPixel{170, 170, 170})) << i;
}

TEST(PictureEffects, ExposureMatchesHandWorkedValues) {
  const std::tuple<double, int, int> cases[] = {
      {512, 128, 252},  // v = round(256 (1 - e^-4)) = 251; (251 * 127 >> 8) + 128
      {512, 0, 0},      {512, 255, 255},  {512, 64, 228},
      {64, 64, 106},     // v = round(256 (1 - e^-0.25)) = 57; (57 * 191 >> 8) + 64
      {-128, 250, 220},  // v = -1549; 250 - (1549 * 5 >> 8)
      {-128, 128, 0},   {-255, 255, 255}, {-255, 250, 11},
  };
  for (const auto& [exposure, in, out] : cases) {
    TBitmap24 bitmap = OnePixel({in, in, in});
    ApplyExposure(bitmap, exposure);
    EXPECT_EQ(PixelAt(bitmap, 0, 0), (TPixel{out, out, out})) << exposure << " at " << in;
  }
}

TEST(PictureEffects, ExposureZeroIsTheIdentity) {
  TBitmap24 ramp = GreyRamp();
  const TBitmap24 before = ramp;
  ApplyExposure(ramp, 0);
  EXPECT_EQ(0, memcmp(before.Bits(), ramp.Bits(), before.SizeInBytes()));
}

// Rows padded to 4 bytes: the padding is not a pixel, and every row is processed.
TEST(PictureEffects, RowsAreWalkedWithTheStrideAndPaddingIsLeft) {
  TBitmap24 bitmap(5, 3);  // 15 bytes of pixels, 16 per row
  ASSERT_EQ(bitmap.Stride(), 16);
  bitmap.Fill(10, 20, 90);
  for (int y = 0; y < 3; ++y) bitmap.Scanline(y)[15] = 77;
  TBitmap24 exposed = bitmap;
  ApplyColorEffects(bitmap, 256, 0, 0);
  ApplyExposure(exposed, 512);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(bitmap.Scanline(y)[15], 77);
    EXPECT_EQ(exposed.Scanline(y)[15], 77);
    for (int x = 0; x < 5; ++x) EXPECT_EQ(PixelAt(bitmap, x, y), (TPixel{40, 40, 40}));
  }
}

TEST(PictureEffects, ValuesOutsideTheRangesAreHeldAtTheEnds) {
  TBitmap24 wild = OnePixel({10, 20, 90}), edge = OnePixel({10, 20, 90});
  ApplyColorEffects(wild, 100000, -5000, 1 << 30);
  ApplyColorEffects(edge, kMaxBrightness, kMinContrast, kMaxSaturation);
  EXPECT_EQ(PixelAt(wild, 0, 0), PixelAt(edge, 0, 0));
  TBitmap24 bright = OnePixel({100, 100, 100}), brightEdge = bright;
  ApplyExposure(bright, 1e9);
  ApplyExposure(brightEdge, kMaxExposure);
  EXPECT_EQ(PixelAt(bright, 0, 0), PixelAt(brightEdge, 0, 0));
  TBitmap24 empty;
  ApplyColorEffects(empty, 300, 30, 300);
  ApplyExposure(empty, 100);
}

TEST(PictureEffects, ConversionRuleSkipsNeutralValues) {
  const TBitmap24 source = OnePixel({10, 20, 90});
  TBitmap24 neutral = source;
  ApplyConversionEffects(neutral, TPictureEffects{});
  EXPECT_EQ(PixelAt(neutral, 0, 0), (TPixel{10, 20, 90}));

  // Exposure alone: the colour routine (not the identity at 255/0/255) stays out.
  TBitmap24 exposureOnly = source, expected = source;
  ApplyConversionEffects(exposureOnly, {255, 0, 255, 64});
  ApplyExposure(expected, 64);
  EXPECT_EQ(PixelAt(exposureOnly, 0, 0), PixelAt(expected, 0, 0));

  TBitmap24 both = source, bothExpected = source;
  ApplyConversionEffects(both, {300, 30, 200, -40});
  ApplyColorEffects(bothExpected, 300, 30, 200);
  ApplyExposure(bothExpected, -40);
  EXPECT_EQ(PixelAt(both, 0, 0), PixelAt(bothExpected, 0, 0));
}

// Colour effects and exposure together are drawn in one pass: the same levels as the two
// routines one after the other, for every colour of a 16-level cube and the ends of the bars.
TEST(PictureEffects, OnePassGivesTheTwoRoutinesLevels) {
  TBitmap24 cube(64, 64);
  for (int i = 0; i < 4096; ++i) {
    uint8_t* p = cube.Scanline(i / 64) + 3 * (i % 64);
    p[0] = static_cast<uint8_t>((i & 15) * 17);
    p[1] = static_cast<uint8_t>(((i >> 4) & 15) * 17);
    p[2] = static_cast<uint8_t>((i >> 8) * 17);
  }
  const TPictureEffects cases[] = {{300, 30, 200, -40}, {0, -100, 0, 512}, {512, 100, 512, -255},
                                   {255, 0, 0, 64},     {100, 0, 255, 1},  {256, 99, 256, 200}};
  for (const TPictureEffects& e : cases) {
    TBitmap24 onePass = cube, twoPasses = cube;
    ApplyConversionEffects(onePass, e);
    ApplyColorEffects(twoPasses, e.Brightness, e.Contrast, e.Saturation);
    ApplyExposure(twoPasses, e.Exposure);
    for (int i = 0; i < 4096; ++i) {
      ASSERT_EQ(PixelAt(onePass, i % 64, i / 64), PixelAt(twoPasses, i % 64, i / 64))
          << e.Brightness << "," << e.Contrast << "," << e.Saturation << "," << e.Exposure << " at "
          << i;
    }
  }
}

// Bands done one by one (as two threads do them) give the picture of one pass, and each leaves
// the rows outside it alone.
TEST(PictureEffects, BandsGiveTheWholePictureAndStayInside) {
  TBitmap24 source(37, 21);
  for (int y = 0; y < source.Height(); ++y) {
    for (int x = 0; x < source.Width(); ++x) {
      uint8_t* p = source.Scanline(y) + 3 * x;
      p[0] = static_cast<uint8_t>(x * 7);
      p[1] = static_cast<uint8_t>(y * 12);
      p[2] = static_cast<uint8_t>(x * y);
    }
  }
  const TPictureEffects cases[] = {{300, 30, 200, -40}, {255, 0, 255, 64}, {100, -20, 300, 0}};
  for (const TPictureEffects& e : cases) {
    TBitmap24 whole = source;
    ApplyConversionEffects(whole, e);
    for (const int split : {1, 10, 20}) {
      TBitmap24 bands = source;
      ApplyConversionEffects(bands, e, 0, split);
      for (int y = split; y < source.Height(); ++y) {
        ASSERT_EQ(memcmp(bands.Scanline(y), source.Scanline(y), 3 * source.Width()), 0)
            << "row " << y << " below the band 0.." << split;
      }
      ApplyConversionEffects(bands, e, split, 1000);  // an end past the picture is its end
      EXPECT_EQ(memcmp(bands.Bits(), whole.Bits(), whole.SizeInBytes()), 0)
          << e.Brightness << "," << e.Contrast << "," << e.Saturation << "," << e.Exposure
          << " split at " << split;
    }
  }
}

// The levels made once for a task give what the rule gives, for every sum of a pixel's channels
// (pictures of random pixels) and the ends and outside of the bars, by the vector code and by the
// table alike. 201 pixels a row leave the vector code a tail of 9.
TEST(PictureEffects, LevelsMadeOnceGiveTheRulesPixels) {
  TBitmap24 source(201, 64);
  unsigned noise = 7;
  source.Fill(255, 255, 255);  // the first row keeps the largest sum; noise below
  for (int y = 1; y < source.Height(); ++y) {
    for (int x = 0; x < 3 * source.Width(); ++x) {
      noise = noise * 1103515245u + 12345u;
      source.Scanline(y)[x] = static_cast<uint8_t>(noise >> 24);
    }
  }
  const TPictureEffects cases[] = {{300, 10, 320, 40},    {255, 0, 255, 64}, {0, -100, 0, 512},
                                   {512, 100, 512, -255}, {256, 99, 256, 0}, {-5, 300, 900, -900},
                                   {255, 0, 255, 0}};
  for (const TPictureEffects& e : cases) {
    TBitmap24 rule = source;
    ApplyConversionEffects(rule, e);
    for (const bool wide : {true, false}) {
      TBitmap24 levels = source;
      const TEffectsLevels made(e, wide);
      made.Apply(levels, 0, 40);
      made.Apply(levels, 40, levels.Height());
      EXPECT_EQ(memcmp(rule.Bits(), levels.Bits(), rule.SizeInBytes()), 0)
          << e.Brightness << "," << e.Contrast << "," << e.Saturation << "," << e.Exposure
          << (wide ? " vector code" : " table");
    }
  }
}

}  // namespace
}  // namespace marten
