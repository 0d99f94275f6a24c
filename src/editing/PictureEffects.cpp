#include "editing/PictureEffects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MARTEN_WIDE_EFFECTS 1
#include <immintrin.h>
#endif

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

// Brightness, then contrast: the level of a grey base plus a channel's weight, clamped to a byte.
std::array<uint8_t, 256> LevelTable(int brightness, int contrast) {
  brightness = std::clamp(brightness, kMinBrightness, kMaxBrightness);
  contrast = std::clamp(contrast, kMinContrast, kMaxContrast);
  if (contrast == 100) contrast = 99;
  // The two constants differ on purpose: the darkening side keeps its rounded one.
  const double k =
      contrast > 0 ? 1.0 / std::cos(contrast * M_PI / 200.0) : std::cos(contrast * 0.015708);
  std::array<uint8_t, 256> contrastTable;
  for (int i = 0; i < 256; ++i) contrastTable[i] = ClampByte(RoundHalfEven((i - 170) * k + 170));

  std::array<uint8_t, 256> levelTable;
  for (int j = 0; j < 256; ++j) {
    int64_t v = static_cast<int64_t>(brightness) * j + 256 - brightness;
    if (v < 0) v += 255;
    levelTable[j] = contrastTable[ClampByte(v >> 8)];
  }
  return levelTable;
}

// Values from a damaged record or a command line stay inside the bars' ranges, which keeps the
// tables small and the arithmetic in range.
int ClampedSaturation(int saturation) {
  return std::clamp(saturation, kMinSaturation, kMaxSaturation);
}

TColorTables ColorTables(int brightness, int contrast, int saturation,
                         const std::array<uint8_t, 256>* after) {
  const std::array<uint8_t, 256> levelTable = LevelTable(brightness, contrast);
  saturation = ClampedSaturation(saturation);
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

#ifdef MARTEN_WIDE_EFFECTS
// The conversion rule's arithmetic for one pixel, for the last pixels of a row: a grey base from
// the pixel's sum, each channel's weight on top, clamped to a byte, then its level.
inline int Weight(int level, int saturation) {
  return ((level + 1) * saturation) >> 8;
}

void ColorPixels(uint8_t* p, int pixels, const uint8_t* levels, int saturation) {
  for (uint8_t* end = p + 3 * pixels; p != end; p += 3) {
    const int grey = (p[0] + p[1] + p[2]) / 3;
    const int base = grey - Weight(grey, saturation);
    for (int c = 0; c < 3; ++c) p[c] = levels[std::clamp(base + Weight(p[c], saturation), 0, 255)];
  }
}

#define MARTEN_WIDE __attribute__((target("avx512f,avx512bw,avx512vbmi")))
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's AVX-512 headers start some results from self-initialised "undefined" registers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Byte look-ups of 64 lanes at a time: a 256-level table fits four 512-bit registers, and the
// three interleaved channels of 64 pixels are split and joined again by byte permutes, so a
// pixel costs a few instructions instead of three memory look-ups.
bool WideVectorsAvailable() {
  static const bool available =
      __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
  return available;
}

// Permutes between 192 bytes of pixels (three registers) and three registers of one channel
// each: byte i of channel k lies at 3i + k. The first step reads the first two registers, the
// second fills the lanes in `mask` from the third.
struct TChannelShuffles {
  uint8_t split[3][2][64];
  uint64_t splitMask[3];
  uint8_t join[3][2][64];  // per output register: from channels 0 and 1, then channel 2
  uint64_t joinMask[3];
};

const TChannelShuffles& ChannelShuffles() {
  static const TChannelShuffles shuffles = [] {
    TChannelShuffles s{};
    for (int k = 0; k < 3; ++k) {
      for (int i = 0; i < 64; ++i) {
        const int at = 3 * i + k;
        s.split[k][0][i] = static_cast<uint8_t>(at < 128 ? at : 0);
        s.split[k][1][i] = static_cast<uint8_t>(at < 128 ? 0 : at - 128);
        if (at >= 128) s.splitMask[k] |= uint64_t{1} << i;
      }
    }
    for (int m = 0; m < 3; ++m) {
      for (int i = 0; i < 64; ++i) {
        const int at = 64 * m + i, pixel = at / 3, channel = at % 3;
        s.join[m][0][i] = static_cast<uint8_t>(channel == 1 ? 64 + pixel : pixel);
        s.join[m][1][i] = static_cast<uint8_t>(pixel);
        if (channel == 2) s.joinMask[m] |= uint64_t{1} << i;
      }
    }
    return s;
  }();
  return shuffles;
}

struct TWideLevels {
  __m512i t[4];
};

MARTEN_WIDE inline TWideLevels LoadLevels(const uint8_t* levels) {
  TWideLevels l;
  for (int i = 0; i < 4; ++i) l.t[i] = _mm512_loadu_si512(levels + 64 * i);
  return l;
}

MARTEN_WIDE inline __m512i LookUp(const TWideLevels& l, __m512i index) {
  const __m512i low = _mm512_permutex2var_epi8(l.t[0], index, l.t[1]);
  const __m512i high = _mm512_permutex2var_epi8(l.t[2], index, l.t[3]);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high);
}

MARTEN_WIDE void WideLevelBytes(uint8_t* p, int bytes, const uint8_t* levels) {
  const TWideLevels l = LoadLevels(levels);
  int i = 0;
  for (; i + 64 <= bytes; i += 64) {
    _mm512_storeu_si512(p + i, LookUp(l, _mm512_loadu_si512(p + i)));
  }
  for (; i < bytes; ++i) p[i] = levels[p[i]];
}

MARTEN_WIDE inline __m512i WideWeight(__m512i level, __m512i saturation) {
  // (level + 1) * saturation needs 17 bits: its low and high halves, shifted together.
  const __m512i x = _mm512_add_epi16(level, _mm512_set1_epi16(1));
  return _mm512_or_si512(_mm512_srli_epi16(_mm512_mullo_epi16(x, saturation), 8),
                         _mm512_slli_epi16(_mm512_mulhi_epu16(x, saturation), 8));
}

MARTEN_WIDE void WideColorPixels(uint8_t* p, int pixels, const uint8_t* levels, int saturation) {
  const TChannelShuffles& s = ChannelShuffles();
  const TWideLevels l = LoadLevels(levels);
  const __m512i sat = _mm512_set1_epi16(static_cast<int16_t>(saturation));
  const __m512i third = _mm512_set1_epi16(21846);  // (sum * 21846) >> 16 is sum / 3 up to 765
  const __m512i zero = _mm512_setzero_si512();
  int x = 0;
  for (; x + 64 <= pixels; x += 64, p += 192) {
    const __m512i in[3] = {_mm512_loadu_si512(p), _mm512_loadu_si512(p + 64),
                           _mm512_loadu_si512(p + 128)};
    __m512i channel[3];
    for (int k = 0; k < 3; ++k) {
      const __m512i first =
          _mm512_permutex2var_epi8(in[0], _mm512_loadu_si512(s.split[k][0]), in[1]);
      channel[k] = _mm512_mask_permutexvar_epi8(first, s.splitMask[k],
                                                _mm512_loadu_si512(s.split[k][1]), in[2]);
    }
    __m256i index[3][2];
    for (int half = 0; half < 2; ++half) {
      __m512i wide[3];
      for (int k = 0; k < 3; ++k) {
        wide[k] = _mm512_cvtepu8_epi16(half ? _mm512_extracti64x4_epi64(channel[k], 1)
                                            : _mm512_castsi512_si256(channel[k]));
      }
      const __m512i grey = _mm512_mulhi_epu16(
          _mm512_add_epi16(_mm512_add_epi16(wide[0], wide[1]), wide[2]), third);
      const __m512i base = _mm512_sub_epi16(grey, WideWeight(grey, sat));
      for (int k = 0; k < 3; ++k) {
        const __m512i v = _mm512_max_epi16(_mm512_add_epi16(base, WideWeight(wide[k], sat)), zero);
        index[k][half] = _mm512_cvtusepi16_epi8(v);  // above 255 saturates to 255
      }
    }
    __m512i level[3];
    for (int k = 0; k < 3; ++k) {
      level[k] = LookUp(l, _mm512_inserti64x4(_mm512_castsi256_si512(index[k][0]), index[k][1], 1));
    }
    for (int m = 0; m < 3; ++m) {
      const __m512i first =
          _mm512_permutex2var_epi8(level[0], _mm512_loadu_si512(s.join[m][0]), level[1]);
      _mm512_storeu_si512(p + 64 * m,
                          _mm512_mask_permutexvar_epi8(first, s.joinMask[m],
                                                       _mm512_loadu_si512(s.join[m][1]), level[2]));
    }
  }
  ColorPixels(p, pixels - x, levels, saturation);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#undef MARTEN_WIDE
#else
bool WideVectorsAvailable() {
  return false;
}
void WideLevelBytes(uint8_t*, int, const uint8_t*) {}
void WideColorPixels(uint8_t*, int, const uint8_t*, int) {}
#endif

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

TEffectsLevels::TEffectsLevels(const TPictureEffects& effects, bool wideVectors)
    : wide_(wideVectors && WideVectorsAvailable()) {
  std::array<uint8_t, 256> exposure;
  if (effects.Exposure != 0) exposure = ExposureTable(effects.Exposure);
  if (effects.ColorNeutral()) {
    if (effects.Exposure == 0) return;
    levelOf_ = exposure;
    kind_ = TKind::Exposure;
    return;
  }
  const std::array<uint8_t, 256> level = LevelTable(effects.Brightness, effects.Contrast);
  for (int i = 0; i < 256; ++i) levelOf_[i] = effects.Exposure != 0 ? exposure[level[i]] : level[i];
  saturation_ = ClampedSaturation(effects.Saturation);
  kind_ = TKind::Colour;
  if (wide_) return;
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
  if (kind_ == TKind::None) return;
  firstRow = std::max(firstRow, 0);
  endRow = std::min(endRow, bitmap.Height());
  const int width = bitmap.Width();
  for (int y = firstRow; y < endRow; ++y) {
    uint8_t* p = bitmap.Scanline(y);
    if (kind_ == TKind::Exposure) {
      if (wide_) {
        WideLevelBytes(p, 3 * width, levelOf_.data());
      } else {
        for (uint8_t* end = p + 3 * width; p != end; ++p) *p = levelOf_[*p];
      }
    } else if (wide_) {
      WideColorPixels(p, width, levelOf_.data(), saturation_);
    } else {
      for (uint8_t* end = p + 3 * width; p != end; p += 3) {
        const uint8_t* level = levels_.data() + (p[0] + p[1] + p[2]) * 256;
        p[0] = level[p[0]];
        p[1] = level[p[1]];
        p[2] = level[p[2]];
      }
    }
  }
}

}  // namespace marten
