#include "editing/PictureEffects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace marten {
namespace {

uint8_t ClampByte(int64_t v) {
  return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
}

// std::nearbyint rounds halves to even in the default rounding mode.
int64_t RoundHalfEven(double v) {
  return static_cast<int64_t>(std::nearbyint(v));
}

}  // namespace

namespace {

std::array<uint8_t, 256> ExposureTable(double exposure) {
  exposure = std::clamp<double>(exposure, kMinExposure, kMaxExposure);
  std::array<uint8_t, 256> table;
  for (int i = 0; i < 256; ++i) {
    const int64_t v = RoundHalfEven(256.0 * (1.0 - std::exp((i / -128.0) * (exposure / 128.0))));
    const int64_t e = exposure >= 0 ? ((v * (255 - i)) >> 8) + i : i - (((-v) * (255 - i)) >> 8);
    table[i] = ClampByte(e);
  }
  return table;
}

// The tables of the colour effects: a pixel's channel level c becomes
// sum[base[b + g + r] + weight[c] - low], each output level already mapped through after (when
// given), so that the exposure joins the same pass over the pixels.
struct TColorTables {
  std::array<int, 256> weight;
  std::array<int, 768> base;  // the grey base of a pixel from the sum of its channels
  std::vector<uint8_t> sum;
  int low = 0;
};

TColorTables ColorTables(int brightness, int contrast, int saturation,
                         const std::array<uint8_t, 256>* after) {
  // Values from a damaged record or a command line stay inside the bars' ranges, which keeps the
  // tables small and the arithmetic in range.
  brightness = std::clamp(brightness, kMinBrightness, kMaxBrightness);
  contrast = std::clamp(contrast, kMinContrast, kMaxContrast);
  saturation = std::clamp(saturation, kMinSaturation, kMaxSaturation);
  if (contrast == 100) contrast = 99;
  // The two constants differ on purpose: the darkening side keeps its rounded one.
  const double k =
      contrast > 0 ? 1.0 / std::cos(contrast * M_PI / 200.0) : std::cos(contrast * 0.015708);
  std::array<uint8_t, 256> contrastTable;
  for (int i = 0; i < 256; ++i) contrastTable[i] = ClampByte(RoundHalfEven((i - 170) * k + 170));

  std::array<uint8_t, 256> levelTable;  // brightness, then contrast
  for (int j = 0; j < 256; ++j) {
    int64_t v = static_cast<int64_t>(brightness) * j + 256 - brightness;
    if (v < 0) v += 255;
    levelTable[j] = contrastTable[ClampByte(v >> 8)];
  }

  TColorTables t;
  for (int i = 0; i < 256; ++i) t.weight[i] = ((i + 1) * saturation) >> 8;
  for (int n = 0; n < 768; ++n) t.base[n] = n / 3 - t.weight[std::min(n / 3, 255)];

  // base + weight spans [minBase, maxBase + maxWeight]; one table maps that sum straight to the
  // output level, so the pixel loops need no clamping.
  const auto [minBase, maxBase] = std::minmax_element(t.base.begin(), t.base.begin() + 766);
  t.low = std::min(*minBase + t.weight[0], 0);
  const int high = std::max(*maxBase + t.weight[255], 255);
  t.sum.resize(static_cast<size_t>(high - t.low + 1));
  for (int v = t.low; v <= high; ++v) {
    const uint8_t level = levelTable[ClampByte(v)];
    t.sum[v - t.low] = after ? (*after)[level] : level;
  }
  return t;
}

void ColorEffectsThen(TBitmap24& bitmap, int brightness, int contrast, int saturation,
                      const std::array<uint8_t, 256>* after, int firstRow, int endRow) {
  if (bitmap.Empty()) return;
  const TColorTables t = ColorTables(brightness, contrast, saturation, after);
  const uint8_t* out = t.sum.data() - t.low;
  const int width = bitmap.Width();
  for (int y = firstRow; y < endRow; ++y) {
    uint8_t* p = bitmap.Scanline(y);
    for (uint8_t* end = p + 3 * width; p != end; p += 3) {
      const int b = t.base[p[0] + p[1] + p[2]];
      p[0] = out[b + t.weight[p[0]]];
      p[1] = out[b + t.weight[p[1]]];
      p[2] = out[b + t.weight[p[2]]];
    }
  }
}

void ExposureRows(TBitmap24& bitmap, double exposure, int firstRow, int endRow) {
  if (bitmap.Empty() || std::isnan(exposure)) return;
  const std::array<uint8_t, 256> table = ExposureTable(exposure);
  const int rowBytes = 3 * bitmap.Width();
  for (int y = firstRow; y < endRow; ++y) {
    uint8_t* p = bitmap.Scanline(y);
    for (uint8_t* end = p + rowBytes; p != end; ++p) *p = table[*p];
  }
}

}  // namespace

void ApplyColorEffects(TBitmap24& bitmap, int brightness, int contrast, int saturation) {
  ColorEffectsThen(bitmap, brightness, contrast, saturation, nullptr, 0, bitmap.Height());
}

void ApplyExposure(TBitmap24& bitmap, double exposure) {
  ExposureRows(bitmap, exposure, 0, bitmap.Height());
}

void ApplyConversionEffects(TBitmap24& bitmap, const TPictureEffects& effects) {
  ApplyConversionEffects(bitmap, effects, 0, bitmap.Height());
}

void ApplyConversionEffects(TBitmap24& bitmap, const TPictureEffects& effects, int firstRow,
                            int endRow) {
  firstRow = std::max(firstRow, 0);
  endRow = std::min(endRow, bitmap.Height());
  if (firstRow >= endRow) return;
  if (effects.ColorNeutral()) {
    if (effects.Exposure != 0) ExposureRows(bitmap, effects.Exposure, firstRow, endRow);
    return;
  }
  // With both: one pass, the same levels as the two routines one after the other.
  std::array<uint8_t, 256> exposure;
  if (effects.Exposure != 0) exposure = ExposureTable(effects.Exposure);
  ColorEffectsThen(bitmap, effects.Brightness, effects.Contrast, effects.Saturation,
                   effects.Exposure != 0 ? &exposure : nullptr, firstRow, endRow);
}

TEffectsLevels::TEffectsLevels(const TPictureEffects& effects) : effects_(effects) {
  if (effects.ColorNeutral()) return;  // the exposure alone has its one table
  std::array<uint8_t, 256> exposure;
  if (effects.Exposure != 0) exposure = ExposureTable(effects.Exposure);
  const TColorTables t = ColorTables(effects.Brightness, effects.Contrast, effects.Saturation,
                                     effects.Exposure != 0 ? &exposure : nullptr);
  levels_.resize(766 * 256);
  for (int n = 0; n < 766; ++n) {
    const uint8_t* out = t.sum.data() - t.low + t.base[n];
    uint8_t* row = levels_.data() + n * 256;
    for (int c = 0; c < 256; ++c) row[c] = out[t.weight[c]];
  }
}

void TEffectsLevels::Apply(TBitmap24& bitmap, int firstRow, int endRow) const {
  if (levels_.empty()) {
    ApplyConversionEffects(bitmap, effects_, firstRow, endRow);
    return;
  }
  firstRow = std::max(firstRow, 0);
  endRow = std::min(endRow, bitmap.Height());
  const int width = bitmap.Width();
  for (int y = firstRow; y < endRow; ++y) {
    uint8_t* p = bitmap.Scanline(y);
    for (uint8_t* end = p + 3 * width; p != end; p += 3) {
      const uint8_t* level = levels_.data() + (p[0] + p[1] + p[2]) * 256;
      p[0] = level[p[0]];
      p[1] = level[p[1]];
      p[2] = level[p[2]];
    }
  }
}

}  // namespace marten
