// Plain 24-bit pictures for the drawing tests: one colour everywhere, and a pixel read back.
#pragma once

#include <array>
#include <cstdint>

#include "base/Bitmap24.h"

namespace marten::test {

using TPixel = std::array<int, 3>;  // blue, green, red

inline TBitmap24 Flat(int width, int height, TPixel p) {
  TBitmap24 bitmap(width, height);
  bitmap.Fill(p[0], p[1], p[2]);
  return bitmap;
}

inline TPixel PixelAt(const TBitmap24& bitmap, int x, int y) {
  const uint8_t* p = bitmap.Scanline(y) + 3 * x;
  return {p[0], p[1], p[2]};
}

}  // namespace marten::test
