/*
 * Converts subtitle palettes from ARGB to AYUV and blends palette-indexed subtitle bitmaps into
 * YUV 4:2:0 pictures, using only integer arithmetic. The colour coefficients are fixed-point
 * constants, and each converted value is rounded back and clamped to 0..255. Luma is blended pixel
 * by pixel. Each chroma sample takes the alpha-weighted colour and the mean alpha of the 2 x 2
 * luma block it covers.
 */
#include "player/SubtitleBlend.h"

#include <algorithm>

namespace marten {
namespace {

constexpr int kScaleBits = 10;

constexpr int Fix(double x) {
  // Rounds a coefficient to the nearest 1/1024, e.g. Fix(0.5) is 512.
  return static_cast<int>(x * (1 << kScaleBits) + 0.5);
}

int Clip8(int v) {
  return std::clamp(v, 0, 255);
}

int RoundShift(int v) {
  return (v + (1 << (kScaleBits - 1))) >> kScaleBits;
}

uint8_t Mix(int under, int over, int alpha) {
  // Moves under towards over by alpha/255, rounded: alpha 255 gives over and 0 gives under; under
  // 16, over 235 and alpha 128 give 16 + 28159 / 255 = 126.
  return static_cast<uint8_t>(under + ((over - under) * alpha + 127) / 255);
}

}  // namespace

uint32_t PaletteToYuva(uint32_t argb) {
  const int a = static_cast<int>(argb >> 24);
  const int r = static_cast<int>((argb >> 16) & 0xff);
  const int g = static_cast<int>((argb >> 8) & 0xff);
  const int b = static_cast<int>(argb & 0xff);
  const int y = Clip8(RoundShift(Fix(0.25679) * r + Fix(0.50413) * g + Fix(0.09791) * b) + 16);
  const int u = Clip8(RoundShift(-Fix(0.14822) * r - Fix(0.29099) * g + Fix(0.43922) * b) + 128);
  const int v = Clip8(RoundShift(Fix(0.43922) * r - Fix(0.36779) * g - Fix(0.07143) * b) + 128);
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(y) << 16 |
         static_cast<uint32_t>(u) << 8 | static_cast<uint32_t>(v);
}

void ConvertSubtitlePalette(AVSubtitleRect& rect) {
  if (!rect.data[1]) return;
  auto* palette = reinterpret_cast<uint32_t*>(rect.data[1]);
  for (int i = 0; i < rect.nb_colors; ++i) palette[i] = PaletteToYuva(palette[i]);
}

void BlendSubtitleRect(AVFrame& picture, const AVSubtitleRect& rect) {
  if (!rect.data[0] || !rect.data[1] || picture.format != AV_PIX_FMT_YUV420P) return;
  const auto* palette = reinterpret_cast<const uint32_t*>(rect.data[1]);
  // The rectangle is clipped to the picture, and the function returns when nothing of it is left
  // inside.
  const int x0 = std::max(rect.x, 0);
  const int y0 = std::max(rect.y, 0);
  const int x1 = std::min(rect.x + rect.w, picture.width);
  const int y1 = std::min(rect.y + rect.h, picture.height);
  if (x0 >= x1 || y0 >= y1) return;
  auto entry = [&](int x, int y) {
    return palette[rect.data[0][(y - rect.y) * rect.linesize[0] + (x - rect.x)]];
  };
  for (int y = y0; y < y1; ++y) {
    uint8_t* luma = picture.data[0] + static_cast<ptrdiff_t>(y) * picture.linesize[0];
    for (int x = x0; x < x1; ++x) {
      const uint32_t c = entry(x, y);
      luma[x] = Mix(luma[x], static_cast<int>((c >> 16) & 0xff), static_cast<int>(c >> 24));
    }
  }
  // Chroma rows and columns are those covering any clipped luma pixel, so odd edges include a
  // half-covered block.
  for (int cy = y0 / 2; cy <= (y1 - 1) / 2; ++cy) {
    uint8_t* u = picture.data[1] + static_cast<ptrdiff_t>(cy) * picture.linesize[1];
    uint8_t* v = picture.data[2] + static_cast<ptrdiff_t>(cy) * picture.linesize[2];
    for (int cx = x0 / 2; cx <= (x1 - 1) / 2; ++cx) {
      int alphaSum = 0;
      int uSum = 0;
      int vSum = 0;
      for (int y = 2 * cy; y < 2 * cy + 2; ++y) {
        for (int x = 2 * cx; x < 2 * cx + 2; ++x) {
          // Pixels of the block outside the clipped area add no alpha.
          if (x < x0 || x >= x1 || y < y0 || y >= y1) continue;
          const uint32_t c = entry(x, y);
          const int a = static_cast<int>(c >> 24);
          alphaSum += a;
          uSum += a * static_cast<int>((c >> 8) & 0xff);
          vSum += a * static_cast<int>(c & 0xff);
        }
      }
      if (alphaSum == 0) continue;
      // Dividing by 4 rather than by the covered count fades partly covered blocks: two pixels at
      // alpha 255 give 510 / 4 = 127.
      const int alpha = alphaSum / 4;
      u[cx] = Mix(u[cx], uSum / alphaSum, alpha);
      v[cx] = Mix(v[cx], vSum / alphaSum, alpha);
    }
  }
}

}  // namespace marten
