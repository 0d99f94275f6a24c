#include <gtest/gtest.h>

#include <cmath>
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

// A picture with smooth areas, sharp edges and colour, like a frame with a logo.
AVFramePtr Pattern(AVPixelFormat format, int width, int height) {
  AVFramePtr f = MakePicture(format, width, height);
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
  for (int p = 0; p < 3; ++p) {
    const int w = p ? AV_CEIL_RSHIFT(width, d->log2_chroma_w) : width;
    const int h = p ? AV_CEIL_RSHIFT(height, d->log2_chroma_h) : height;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Colours a BGR picture can hold: the trip through BGR clips the others.
        const int v = p == 0 ? 60 + (x * 100) / w + ((x / 16 + y / 16) % 2) * 40
                             : 128 + (p == 1 ? 1 : -1) * ((x + 2 * y) % 30 - 15);
        f->data[p][y * f->linesize[p] + x] = static_cast<uint8_t>(v);
      }
    }
  }
  return f;
}

double Psnr(const AVFrame* a, const AVFrame* b, int plane) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(a->format));
  const int w = plane ? AV_CEIL_RSHIFT(a->width, d->log2_chroma_w) : a->width;
  const int h = plane ? AV_CEIL_RSHIFT(a->height, d->log2_chroma_h) : a->height;
  double sum = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double e =
          a->data[plane][y * a->linesize[plane] + x] - b->data[plane][y * b->linesize[plane] + x];
      sum += e * e;
    }
  }
  return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * w * h / sum);
}

bool SamePlanes(const AVFrame* a, const AVFrame* b) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(a->format));
  for (int p = 0; p < 3; ++p) {
    const int w = p ? AV_CEIL_RSHIFT(a->width, d->log2_chroma_w) : a->width;
    const int h = p ? AV_CEIL_RSHIFT(a->height, d->log2_chroma_h) : a->height;
    for (int y = 0; y < h; ++y) {
      if (memcmp(a->data[p] + y * a->linesize[p], b->data[p] + y * b->linesize[p], w) != 0) {
        return false;
      }
    }
  }
  return true;
}

TEST(PictureBitmap, RoundTripKeepsThePictureAndTwoThreadsChangeNothing) {
  // 4:2:0 goes back without the scaler, in bands on two threads for the larger sizes; the other
  // formats keep the scaler. Every one comes back close to what it was, and two threads give
  // exactly what one gives.
  const struct {
    AVPixelFormat format;
    int width, height;
  } cases[] = {{AV_PIX_FMT_YUV420P, 640, 360}, {AV_PIX_FMT_YUV420P, 642, 362},
               {AV_PIX_FMT_YUV420P, 641, 361}, {AV_PIX_FMT_YUVJ420P, 640, 480},
               {AV_PIX_FMT_YUV420P, 32, 24},   {AV_PIX_FMT_YUV422P, 640, 360},
               {AV_PIX_FMT_YUV444P, 640, 360}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << av_get_pix_fmt_name(c.format) << " " << c.width << "x" << c.height);
    AVFramePtr source = Pattern(c.format, c.width, c.height);
    TPictureBitmap one, two(true);
    AVFramePtr back1 = MakePicture(c.format, c.width, c.height);
    AVFramePtr back2 = MakePicture(c.format, c.width, c.height);
    for (int round = 0; round < 2; ++round) {  // the second with the cached contexts
      ASSERT_TRUE(one.ToBitmap(source.get()));
      ASSERT_TRUE(two.ToBitmap(source.get()));
      const TBitmap24 &b1 = one.Bitmap(), &b2 = two.Bitmap();
      ASSERT_EQ(b1.SizeInBytes(), b2.SizeInBytes());
      EXPECT_EQ(memcmp(b1.Bits(), b2.Bits(), b1.SizeInBytes()), 0);
      ASSERT_TRUE(one.FromBitmap(back1.get()));
      ASSERT_TRUE(two.FromBitmap(back2.get()));
      EXPECT_TRUE(SamePlanes(back1.get(), back2.get()));
    }
    // At least as close as the scaler's own way back (bicubic, as before) gets.
    AVFramePtr scaled = MakePicture(c.format, c.width, c.height);
    SwsContextPtr scaler(sws_getContext(c.width, c.height, AV_PIX_FMT_BGR24, c.width, c.height,
                                        c.format, TPictureBitmap::kScalerFlags, nullptr, nullptr,
                                        nullptr));
    ASSERT_TRUE(scaler);
    const uint8_t* bits[4] = {one.Bitmap().Bits(), nullptr, nullptr, nullptr};
    const int stride[4] = {one.Bitmap().Stride(), 0, 0, 0};
    sws_scale(scaler.get(), bits, stride, 0, c.height, scaled->data, scaled->linesize);
    for (int p = 0; p < 3; ++p) {
      const double ours = Psnr(source.get(), back1.get(), p);
      EXPECT_GT(ours, Psnr(source.get(), scaled.get(), p) - 0.5) << "plane " << p;
      EXPECT_GT(ours, 40) << "plane " << p;
    }
  }
}

TEST(PictureBitmap, EveryColumnIsConvertedWhateverTheWidth) {
  // The scaler's fast converters leave the last pixels of a row alone at some widths (854 and
  // 1366 among the common ones), which showed as a black band at the right of hooked pictures.
  const AVPixelFormat formats[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV12, AV_PIX_FMT_YUV422P};
  const int widths[] = {854, 1366, 642, 850, 1364, 17, 30, 848};
  for (const AVPixelFormat format : formats) {
    for (const int width : widths) {
      SCOPED_TRACE(testing::Message() << av_get_pix_fmt_name(format) << " width " << width);
      const int height = 240;
      AVFramePtr pic = MakePicture(format, width, height);
      const ptrdiff_t linesize[4] = {pic->linesize[0], pic->linesize[1], pic->linesize[2], 0};
      ASSERT_GE(av_image_fill_black(pic->data, linesize, format, AVCOL_RANGE_MPEG, width, height),
                0);
      for (int y = 0; y < height; ++y) memset(pic->data[0] + y * pic->linesize[0], 180, width);
      TPictureBitmap one, two(true);
      for (TPictureBitmap* conv : {&one, &two}) {
        ASSERT_TRUE(conv->ToBitmap(pic.get()));
        const TBitmap24& bmp = conv->Bitmap();
        int wrong = 0;
        for (int y = 0; y < height; ++y) {
          for (int x = 0; x < 3 * width; ++x) wrong += std::abs(bmp.Scanline(y)[x] - 191) > 3;
        }
        EXPECT_EQ(wrong, 0);  // limited-range luma 180 is 191 in every channel
      }
    }
  }
}

TEST(PictureBitmap, ConvertersMoveWithTheirHelperThread) {
  AVFramePtr source = Pattern(AV_PIX_FMT_YUV420P, 640, 360);
  TPictureBitmap first(true);
  ASSERT_TRUE(first.ToBitmap(source.get()));
  TPictureBitmap moved(std::move(first));
  ASSERT_TRUE(moved.ToBitmap(source.get()));
  ASSERT_TRUE(moved.FromBitmap(source.get()));
  moved = TPictureBitmap();
  EXPECT_FALSE(moved.Converted());
}

}  // namespace
}  // namespace marten
