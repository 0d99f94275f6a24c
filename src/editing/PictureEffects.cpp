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

// The colour effects, each output level then mapped through after (when given): the exposure
// joins the same pass over the pixels.
void ColorEffectsThen(TBitmap24& bitmap, int brightness, int contrast, int saturation,
                      const std::array<uint8_t, 256>* after, int firstRow, int endRow) {
  if (bitmap.Empty()) return;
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

  std::array<int, 256> weight;
  for (int i = 0; i < 256; ++i) weight[i] = ((i + 1) * saturation) >> 8;
  // The grey base of a pixel from the sum of its channels.
  std::array<int, 768> base;
  for (int n = 0; n < 768; ++n) base[n] = n / 3 - weight[std::min(n / 3, 255)];

  // base + weight spans [minBase, maxBase + maxWeight]; one table maps that sum straight to the
  // output level, so the loop below needs no clamping.
  const auto [minBase, maxBase] = std::minmax_element(base.begin(), base.begin() + 766);
  const int low = std::min(*minBase + weight[0], 0);
  const int high = std::max(*maxBase + weight[255], 255);
  std::vector<uint8_t> sumTable(static_cast<size_t>(high - low + 1));
  for (int v = low; v <= high; ++v) {
    const uint8_t level = levelTable[ClampByte(v)];
    sumTable[v - low] = after ? (*after)[level] : level;
  }
  const uint8_t* out = sumTable.data() - low;

  const int width = bitmap.Width();
  for (int y = firstRow; y < endRow; ++y) {
    uint8_t* p = bitmap.Scanline(y);
    for (uint8_t* end = p + 3 * width; p != end; p += 3) {
      const int b = base[p[0] + p[1] + p[2]];
      p[0] = out[b + weight[p[0]]];
      p[1] = out[b + weight[p[1]]];
      p[2] = out[b + weight[p[2]]];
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

}  // namespace marten
