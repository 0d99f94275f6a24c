#include <gtest/gtest.h>

#include <cstring>

#include "player/SubtitleBlend.h"

namespace marten {
namespace {

TEST(SubtitlePalette, StudioRangeYuv) {
  const struct {
    uint32_t argb, ayuv;
  } cases[] = {
      {0xFF000000, 0xFF108080},  // black: Y 16
      {0xFFFFFFFF, 0xFFEB8080},  // white: Y 235
      {0x80FF0000, 0x80515AF0},  // red, half transparent
      {0x0000FF00, 0x00903622},  // green, alpha kept
      {0xFF0000FF, 0xFF29F06E},  // blue
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PaletteToYuva(c.argb), c.ayuv) << std::hex << c.argb;
  }
}

struct TBitmapRect {
  AVSubtitleRect rect{};
  uint8_t indices[4 * 2] = {};
  uint32_t palette[2] = {};
};

// A 4 x 2 rectangle at (2, 2): left half colour 1 (opaque white), right half colour 0 (clear).
void MakeRect(TBitmapRect& r) {
  r.palette[0] = PaletteToYuva(0x00000000);
  r.palette[1] = PaletteToYuva(0xFFFFFFFF);
  for (int y = 0; y < 2; ++y) {
    r.indices[y * 4 + 0] = r.indices[y * 4 + 1] = 1;
  }
  r.rect.x = 2;
  r.rect.y = 2;
  r.rect.w = 4;
  r.rect.h = 2;
  r.rect.nb_colors = 2;
  r.rect.type = SUBTITLE_BITMAP;
  r.rect.data[0] = r.indices;
  r.rect.linesize[0] = 4;
  r.rect.data[1] = reinterpret_cast<uint8_t*>(r.palette);
}

AVFramePtr GreyPicture(int width, int height) {
  AVFramePtr f = MakeFrame();
  f->format = AV_PIX_FMT_YUV420P;
  f->width = width;
  f->height = height;
  EXPECT_EQ(av_frame_get_buffer(f.get(), 0), 0);
  for (int p = 0; p < 3; ++p) {
    const int h = p ? height / 2 : height;
    for (int y = 0; y < h; ++y)
      std::memset(f->data[p] + y * f->linesize[p], p ? 100 : 60, f->linesize[p]);
  }
  return f;
}

TEST(SubtitleBlend, OpaquePixelsReplaceClearPixelsKeep) {
  TBitmapRect r;
  MakeRect(r);
  AVFramePtr pic = GreyPicture(8, 6);
  BlendSubtitleRect(*pic, r.rect);
  const uint8_t* row2 = pic->data[0] + 2 * pic->linesize[0];
  EXPECT_EQ(row2[1], 60);   // left of the rectangle
  EXPECT_EQ(row2[2], 235);  // opaque white
  EXPECT_EQ(row2[3], 235);
  EXPECT_EQ(row2[4], 60);                                 // transparent part
  EXPECT_EQ(pic->data[0][4 * pic->linesize[0] + 2], 60);  // below
  // Chroma block (1, 1) covers x 2..3, y 2..3: fully opaque white -> 128.
  EXPECT_EQ(pic->data[1][1 * pic->linesize[1] + 1], 128);
  // Block (2, 1) covers the transparent half: unchanged.
  EXPECT_EQ(pic->data[1][1 * pic->linesize[1] + 2], 100);
}

TEST(SubtitleBlend, ChromaIsAveragedOverTwoByTwo) {
  TBitmapRect r;
  MakeRect(r);
  r.rect.x = 3;  // now chroma block (1, 1) holds one clear and one opaque column
  AVFramePtr pic = GreyPicture(8, 6);
  BlendSubtitleRect(*pic, r.rect);
  // Half the block's alpha: halfway from 100 to 128.
  EXPECT_EQ(pic->data[1][1 * pic->linesize[1] + 1], 114);
  EXPECT_EQ(pic->data[0][2 * pic->linesize[0] + 3], 235);
}

TEST(SubtitleBlend, ClipsToThePicture) {
  TBitmapRect r;
  MakeRect(r);
  r.rect.x = 6;
  r.rect.y = 5;  // reaches beyond the 8 x 6 picture
  AVFramePtr pic = GreyPicture(8, 6);
  BlendSubtitleRect(*pic, r.rect);
  EXPECT_EQ(pic->data[0][5 * pic->linesize[0] + 7], 235);
  r.rect.x = 100;
  BlendSubtitleRect(*pic, r.rect);  // wholly outside: nothing happens
}

TEST(SubtitleBlend, PaletteConversionInPlace) {
  TBitmapRect r;
  MakeRect(r);
  r.palette[1] = 0xFFFFFFFF;
  ConvertSubtitlePalette(r.rect);
  EXPECT_EQ(r.palette[1], 0xFFEB8080u);
}

}  // namespace
}  // namespace marten
