// One watermark of a file's job record: a text or an image drawn over the video for a period of
// whole seconds, placed in source pixels. Plain values, so that the windows, the conversion hook
// and the command-line converter can all carry it.
#pragma once

#include <cstdint>
#include <string>

namespace marten {

// What a watermark shows.
inline constexpr int32_t kWaterMarkText = 0;
inline constexpr int32_t kWaterMarkImage = 1;

struct TWmFont {
  std::string Name;   // typeface
  int32_t Size = 10;  // points
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  uint32_t Color = 0x000000;  // 0xRRGGBB
};

struct TWmRec {
  std::string Text;
  TWmFont TextFont;
  int32_t TextLeft = 0;
  int32_t TextTop = 0;
  int32_t TextWidth = 0;
  int32_t TextHeight = 0;
  int32_t TextAlpha = 255;        // 0..255, 255 opaque
  uint32_t BackColor = 0xFFFFFF;  // 0xRRGGBB
  bool OpaqueBack = false;        // true: the text box is filled with BackColor
  std::string ImageFile;
  int32_t ImageLeft = 0;
  int32_t ImageTop = 0;
  int32_t ImageWidth = 0;
  int32_t ImageHeight = 0;
  int32_t ImageAlpha = 255;
  int32_t Kind = kWaterMarkText;  // stored as a number in saved lists
  int32_t StartSec = 0;
  int32_t EndSec = 0;
};

}  // namespace marten
