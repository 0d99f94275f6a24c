#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/BgrToYuv.h"

namespace marten {
namespace {

// The planes of a 4:2:0 picture, each row padded so that writes past a row's end show.
struct TPlanes {
  TPlanes(int width, int height)
      : linesize{width + 8, (width + 1) / 2 + 8, (width + 1) / 2 + 8, 0},
        luma(static_cast<size_t>(linesize[0]) * height, 0xAA),
        cb(static_cast<size_t>(linesize[1]) * ((height + 1) / 2), 0xAA),
        cr(cb) {}
  uint8_t* const* Data() {
    data[0] = luma.data();
    data[1] = cb.data();
    data[2] = cr.data();
    return data;
  }
  int linesize[4];
  std::vector<uint8_t> luma, cb, cr;
  uint8_t* data[4] = {};
};

void Paint(TBitmap24& bitmap, int x, int y, int blue, int green, int red) {
  uint8_t* p = bitmap.Scanline(y) + 3 * x;
  p[0] = static_cast<uint8_t>(blue);
  p[1] = static_cast<uint8_t>(green);
  p[2] = static_cast<uint8_t>(red);
}

TEST(BgrToYuv, LevelsOfTheStandardMatrix) {
  // BT.601: Y = 0.299 R + 0.587 G + 0.114 B, Cb and Cr scaled from B - Y and R - Y; limited range
  // squeezes them into 16..235 and 16..240.
  const struct {
    int blue, green, red;
  } colours[] = {{0, 0, 0},   {255, 255, 255}, {0, 0, 255},   {0, 255, 0},
                 {255, 0, 0}, {128, 128, 128}, {30, 200, 90}, {255, 0, 255}};
  for (const bool full : {false, true}) {
    for (const auto& c : colours) {
      TBitmap24 bitmap(2, 2);
      bitmap.Fill(static_cast<uint8_t>(c.blue), static_cast<uint8_t>(c.green),
                  static_cast<uint8_t>(c.red));
      TPlanes planes(2, 2);
      std::vector<int16_t> scratch;
      BgrToYuv420Rows(bitmap, 0, 2, planes.Data(), planes.linesize, full, scratch);
      const double y = 0.299 * c.red + 0.587 * c.green + 0.114 * c.blue;
      const double pb = (c.blue - y) / 1.772, pr = (c.red - y) / 1.402;
      const double luma = full ? y : 16 + y * 219 / 255;
      const double scale = full ? 1.0 : 224.0 / 255;
      const double cb = std::min(255.0, 128 + pb * scale), cr = std::min(255.0, 128 + pr * scale);
      SCOPED_TRACE(testing::Message()
                   << "full " << full << " bgr " << c.blue << "," << c.green << "," << c.red);
      EXPECT_NEAR(planes.luma[planes.linesize[0] + 1], luma, 0.6);
      EXPECT_NEAR(planes.cb[0], cb, 0.6);
      EXPECT_NEAR(planes.cr[0], cr, 0.6);
    }
  }
}

TEST(BgrToYuv, BandsGiveThePictureOfOnePieceAndStayInside) {
  for (const auto& [width, height] : {std::pair{33, 17}, std::pair{64, 48}, std::pair{7, 2}}) {
    TBitmap24 bitmap(width, height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) Paint(bitmap, x, y, x * 7 + y, y * 13, (x * y) & 255);
    }
    std::vector<int16_t> scratch;
    TPlanes whole(width, height);
    BgrToYuv420Rows(bitmap, 0, height, whole.Data(), whole.linesize, false, scratch);
    for (int split = 2; split < height; split += 4) {
      TPlanes bands(width, height);
      BgrToYuv420Rows(bitmap, split, height, bands.Data(), bands.linesize, false, scratch);
      BgrToYuv420Rows(bitmap, 0, split, bands.Data(), bands.linesize, false, scratch);
      EXPECT_EQ(bands.luma, whole.luma) << width << "x" << height << " at " << split;
      EXPECT_EQ(bands.cb, whole.cb) << width << "x" << height << " at " << split;
      EXPECT_EQ(bands.cr, whole.cr) << width << "x" << height << " at " << split;
    }
    // The padding after each row's last sample is left alone.
    for (int y = 0; y < height; ++y) EXPECT_EQ(whole.luma[y * whole.linesize[0] + width], 0xAA);
    EXPECT_EQ(whole.cb[(width + 1) / 2], 0xAA);
  }
}

TEST(BgrToYuv, AnOddLastColumnAndRowKeepTheirColour) {
  // Grey everywhere but the last column and row, which are pure blue: their chroma samples
  // cover one column or row of the picture and must be blue alone, not mixed with grey.
  TBitmap24 bitmap(5, 3);
  bitmap.Fill(128, 128, 128);
  for (int y = 0; y < 3; ++y) Paint(bitmap, 4, y, 255, 0, 0);
  for (int x = 0; x < 5; ++x) Paint(bitmap, x, 2, 255, 0, 0);
  TPlanes planes(5, 3);
  std::vector<int16_t> scratch;
  BgrToYuv420Rows(bitmap, 0, 3, planes.Data(), planes.linesize, false, scratch);
  EXPECT_EQ(planes.cb[2], 240);                        // top right: blue only
  EXPECT_EQ(planes.cb[planes.linesize[1]], 240);       // bottom row
  EXPECT_NEAR(planes.cb[0], 128, 1);                   // grey block
  EXPECT_EQ(planes.luma[2 * planes.linesize[0]], 41);  // 16 + 0.114 x 219
}

}  // namespace
}  // namespace marten
