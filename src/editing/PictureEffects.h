// The picture effects a file can be given: brightness, contrast, saturation and exposure, drawn
// into 24-bit blue-green-red bitmaps in place. The crop window's preview and the conversion hook
// (the application's and marten-convert's) use the same routines, so what the preview shows is
// what the output gets. Plain functions without widgets; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/Bitmap24.h"
#include "profiles/TaskPlanning.h"

namespace marten {

// The ranges of the crop window's bars.
inline constexpr int kMinBrightness = 0, kMaxBrightness = 512;
inline constexpr int kMinContrast = -100, kMaxContrast = 100;
inline constexpr int kMinSaturation = 0, kMaxSaturation = 512;
inline constexpr int kMinExposure = -255, kMaxExposure = 512;

// Brightness (256 leaves the levels), contrast around the level 170 (-100 flattens the picture
// to 170, 100 counts as 99), saturation (0 grey, 256 unchanged). One pass over the pixels.
void ApplyColorEffects(TBitmap24& bitmap, int brightness, int contrast, int saturation);

// Exposure: above 0 lifts the levels toward white, below 0 pulls them toward black; 0 leaves
// them. Every byte of every pixel goes through one table.
void ApplyExposure(TBitmap24& bitmap, double exposure);

// The conversion hook's rule: the colour effects when brightness, contrast or saturation are not
// neutral, then the exposure when it is not 0. Neutral values leave the bitmap untouched.
void ApplyConversionEffects(TBitmap24& bitmap, const TPictureEffects& effects);
// The same on rows firstRow..endRow-1 alone, so that bands of a picture can be done at once on
// several threads.
void ApplyConversionEffects(TBitmap24& bitmap, const TPictureEffects& effects, int firstRow,
                            int endRow);

// The conversion rule's levels for one set of effects, made once for a task. Where the processor
// has 512-bit byte permutes (AVX-512 VBMI) a pixel is worked out in vector registers; elsewhere
// from a table by pixel sum and channel level (about 200 KB), three look-ups a pixel. Read-only
// once made: bands on several threads may share one.
class TEffectsLevels {
 public:
  // wideVectors false keeps to the table, which the tests compare with the vector code.
  explicit TEffectsLevels(const TPictureEffects& effects, bool wideVectors = true);
  // As ApplyConversionEffects on rows firstRow..endRow-1.
  void Apply(TBitmap24& bitmap, int firstRow, int endRow) const;

 private:
  enum class TKind { None, Exposure, Colour };
  TKind kind_ = TKind::None;
  bool wide_ = false;
  int saturation_ = 0;
  // The output level of a grey base plus a channel's weight (clamped to a byte), exposure
  // included; with the exposure alone, of a channel's level.
  std::array<uint8_t, 256> levelOf_{};
  std::vector<uint8_t> levels_;  // [sum * 256 + level]; the table path's colour effects only
};

}  // namespace marten
