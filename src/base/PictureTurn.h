// Turning pictures by quarter turns, for pictures that are stored lying and shown upright (phone
// clips with a display matrix).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/Bitmap24.h"

namespace marten {

// True for 90 and 270: the turned picture's width is the stored one's height.
inline bool SwapsSides(int clockwise) {
  return clockwise == 90 || clockwise == 270;
}

// Copies a width x height picture of `bytes`-byte pixels turned clockwise by 0, 90, 180 or 270
// degrees into dst, which holds the turned size (height x width for 90 and 270).
void TurnPixels(const uint8_t* src, ptrdiff_t srcStride, int width, int height, int bytes,
                int clockwise, uint8_t* dst, ptrdiff_t dstStride);

// The bitmap turned clockwise by 0, 90, 180 or 270 degrees.
TBitmap24 TurnedBitmap(const TBitmap24& bitmap, int clockwise);

}  // namespace marten
