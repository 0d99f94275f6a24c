// Types the preview player shares with its hosts.
#pragma once

#include <cstdint>

namespace marten {

enum TPlayState { psPlay, psPause, psResume, psStep, psStop, psEnd };
enum TAudioDriver { adDefault, adDirectSound, adWaveOut };
enum TVideoDriver { vdDefault, vdDirectDraw, vdGDI };

// Flags of the player's Seek, the demuxer's own seek bits: without kSeekAnyFrame a seek lands
// on the key frame at or before the position.
inline constexpr int kSeekKeyFrame = 0;
inline constexpr int kSeekBackward = 1;
inline constexpr int kSeekByBytes = 2;
inline constexpr int kSeekAnyFrame = 4;

// SDL2 driver names of this platform; null for SDL's own choice (the environment is left alone).
const char* AudioDriverName(TAudioDriver driver);
const char* VideoDriverName(TVideoDriver driver);

struct TSize {
  int Width = 0;
  int Height = 0;
  bool operator==(const TSize&) const = default;
};

struct TRect {
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  bool operator==(const TRect&) const = default;
};

struct TRgb {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
  bool operator==(const TRgb&) const = default;
};

inline constexpr TRgb kBlack{0, 0, 0};
inline constexpr TRgb kWhite{255, 255, 255};

}  // namespace marten
