#include "base/PictureTurn.h"

#include <algorithm>
#include <cstring>

namespace marten {

namespace {

// Pixels are walked in square tiles so that both pictures stay in the cache when one of them is
// read or written down its columns.
constexpr int kTile = 32;

template <int Bytes>
void TurnTiles(const uint8_t* src, ptrdiff_t srcStride, int width, int height, int clockwise,
               uint8_t* dst, ptrdiff_t dstStride) {
  for (int ty = 0; ty < height; ty += kTile) {
    const int yEnd = std::min(height, ty + kTile);
    for (int tx = 0; tx < width; tx += kTile) {
      const int xEnd = std::min(width, tx + kTile);
      for (int y = ty; y < yEnd; ++y) {
        const uint8_t* row = src + y * srcStride;
        for (int x = tx; x < xEnd; ++x) {
          // Where the pixel (x, y) goes in the turned picture.
          int dx, dy;
          if (clockwise == 90) {
            dx = height - 1 - y, dy = x;
          } else if (clockwise == 180) {
            dx = width - 1 - x, dy = height - 1 - y;
          } else {
            dx = y, dy = width - 1 - x;
          }
          std::memcpy(dst + dy * dstStride + dx * Bytes, row + x * Bytes, Bytes);
        }
      }
    }
  }
}

}  // namespace

void TurnPixels(const uint8_t* src, ptrdiff_t srcStride, int width, int height, int bytes,
                int clockwise, uint8_t* dst, ptrdiff_t dstStride) {
  if (width <= 0 || height <= 0) return;
  if (clockwise != 90 && clockwise != 180 && clockwise != 270) {
    for (int y = 0; y < height; ++y) {
      std::memcpy(dst + y * dstStride, src + y * srcStride, static_cast<size_t>(width) * bytes);
    }
    return;
  }
  switch (bytes) {
    case 1:
      TurnTiles<1>(src, srcStride, width, height, clockwise, dst, dstStride);
      break;
    case 3:
      TurnTiles<3>(src, srcStride, width, height, clockwise, dst, dstStride);
      break;
    case 4:
      TurnTiles<4>(src, srcStride, width, height, clockwise, dst, dstStride);
      break;
    default:
      break;
  }
}

TBitmap24 TurnedBitmap(const TBitmap24& bitmap, int clockwise) {
  const bool swap = SwapsSides(clockwise);
  TBitmap24 turned(swap ? bitmap.Height() : bitmap.Width(),
                   swap ? bitmap.Width() : bitmap.Height());
  TurnPixels(bitmap.Bits(), bitmap.Stride(), bitmap.Width(), bitmap.Height(), 3, clockwise,
             turned.Bits(), turned.Stride());
  return turned;
}

}  // namespace marten
