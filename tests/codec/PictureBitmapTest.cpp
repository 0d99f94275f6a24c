#include <gtest/gtest.h>

#include <cstdlib>

#include "codec/PictureBitmap.h"

namespace marten {
namespace {

AVFramePtr MakePicture(AVPixelFormat format, int width, int height, int align = 32) {
  AVFramePtr f = MakeFrame();
  f->format = format;
  f->width = width;
  f->height = height;
  EXPECT_GE(av_frame_get_buffer(f.get(), align), 0);
  return f;
}

// A grey yuv420p picture with one bright square.
AVFramePtr GreyWithSquare(int width, int height) {
  AVFramePtr f = MakePicture(AV_PIX_FMT_YUV420P, width, height);
  for (int p = 0; p < 3; ++p) {
    const int h = p ? (height + 1) / 2 : height;
    for (int y = 0; y < h; ++y) memset(f->data[p] + y * f->linesize[p], 128, f->linesize[p]);
  }
  for (int y = 8; y < 16; ++y) memset(f->data[0] + y * f->linesize[0] + 8, 235, 8);
  return f;
}

TEST(PictureBitmap, YuvPictureBecomesBgr) {
  AVFramePtr pic = GreyWithSquare(32, 24);
  TPictureBitmap conv;
  ASSERT_TRUE(conv.ToBitmap(pic.get()));
  EXPECT_TRUE(conv.Converted());
  const TBitmap24& bmp = conv.Bitmap();
  ASSERT_EQ(bmp.Width(), 32);
  ASSERT_EQ(bmp.Height(), 24);
  // Inside the square: near white; outside: mid grey (limited-range luma 128 -> about 130).
  EXPECT_GT(bmp.Scanline(12)[12 * 3 + 1], 240);
  EXPECT_NEAR(bmp.Scanline(2)[2 * 3 + 1], 130, 4);
}

TEST(PictureBitmap, DrawingOnTheBitmapReachesThePicture) {
  AVFramePtr pic = GreyWithSquare(32, 24);
  TPictureBitmap conv;
  ASSERT_TRUE(conv.ToBitmap(pic.get()));
  TBitmap24& bmp = conv.Bitmap();
  for (int y = 0; y < 4; ++y) {
    for (int x = 20; x < 28; ++x) {
      bmp.Scanline(y)[3 * x] = bmp.Scanline(y)[3 * x + 1] = bmp.Scanline(y)[3 * x + 2] = 0;
    }
  }
  ASSERT_TRUE(conv.FromBitmap(pic.get()));
  EXPECT_LT(pic->data[0][1 * pic->linesize[0] + 24], 30);        // the black block
  EXPECT_NEAR(pic->data[0][12 * pic->linesize[0] + 2], 128, 3);  // grey stays grey
}

TEST(PictureBitmap, WhenConversionIsNeeded) {
  const struct {
    AVPixelFormat format;
    int width, height, lineSize;
    bool needed;
  } cases[] = {
      {AV_PIX_FMT_BGR24, 320, 240, 960, false},
      {AV_PIX_FMT_BGR24, 321, 240, 964, true},   // odd width
      {AV_PIX_FMT_BGR24, 320, 241, 960, true},   // odd height
      {AV_PIX_FMT_BGR24, 320, 240, 1024, true},  // padded rows
      {AV_PIX_FMT_RGB24, 320, 240, 960, true},
      {AV_PIX_FMT_YUV420P, 320, 240, 320, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NeedsBitmapConversion(c.format, c.width, c.height, c.lineSize), c.needed)
        << c.width << "x" << c.height << " " << c.lineSize;
  }
}

TEST(PictureBitmap, BgrPictureWithMatchingRowsIsCopiedBothWays) {
  AVFramePtr pic = MakePicture(AV_PIX_FMT_BGR24, 4, 2, 4);  // rows of 12 bytes
  ASSERT_EQ(pic->linesize[0], 12);
  for (int i = 0; i < 24; ++i) pic->data[0][i] = static_cast<uint8_t>(i);
  TPictureBitmap conv;
  ASSERT_TRUE(conv.ToBitmap(pic.get()));
  EXPECT_FALSE(conv.Converted());
  EXPECT_EQ(conv.Bitmap().Scanline(1)[5], 17);
  conv.Bitmap().Scanline(1)[5] = 99;
  ASSERT_TRUE(conv.FromBitmap(pic.get()));
  EXPECT_EQ(pic->data[0][17], 99);
}

TEST(PictureBitmap, OddSizedBgrPictureIsConvertedExactly) {
  AVFramePtr pic = MakePicture(AV_PIX_FMT_BGR24, 5, 3, 1);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 15; ++x)
      pic->data[0][y * pic->linesize[0] + x] = static_cast<uint8_t>(10 * y + x);
  }
  TPictureBitmap conv;
  ASSERT_TRUE(conv.ToBitmap(pic.get()));
  EXPECT_TRUE(conv.Converted());
  EXPECT_EQ(conv.Bitmap().Stride(), 16);
  EXPECT_EQ(conv.Bitmap().Scanline(2)[14], 34);
}

}  // namespace
}  // namespace marten
