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
  if (clockwise == 180) {
    for (int y = 0; y < height; ++y) {
      const uint8_t* from = src + y * srcStride;
      uint8_t* to = dst + (height - 1 - y) * dstStride + (width - 1) * Bytes;
      for (int x = 0; x < width; ++x, from += Bytes, to -= Bytes) std::memcpy(to, from, Bytes);
    }
    return;
  }
  // A quarter turn: the stored pixel (x, y) goes to (height - 1 - y, x) clockwise and to
  // (y, width - 1 - x) anticlockwise, one turned row apart from its row neighbour.
  const ptrdiff_t step = clockwise == 90 ? dstStride : -dstStride;
  for (int ty = 0; ty < height; ty += kTile) {
    const int yEnd = std::min(height, ty + kTile);
    for (int tx = 0; tx < width; tx += kTile) {
      const int xEnd = std::min(width, tx + kTile);
      for (int y = ty; y < yEnd; ++y) {
        const uint8_t* from = src + y * srcStride + tx * Bytes;
        uint8_t* to = clockwise == 90 ? dst + tx * dstStride + (height - 1 - y) * Bytes
                                      : dst + (width - 1 - tx) * dstStride + y * Bytes;
        for (int x = tx; x < xEnd; ++x, from += Bytes, to += step) std::memcpy(to, from, Bytes);
      }
    }
  }
}

// Quarter turns of single-byte planes: eight stored rows give eight neighbouring bytes of one
// turned row, written at once; 64 x 64 tiles keep both pictures' lines in the cache.
void TurnBytes(const uint8_t* src, ptrdiff_t srcStride, int width, int height, bool clockwise,
               uint8_t* dst, ptrdiff_t dstStride) {
  constexpr int kBlock = 64;
  const int fullRows = height & ~7;
  for (int ty = 0; ty < fullRows; ty += kBlock) {
    const int yEnd = std::min(fullRows, ty + kBlock);
    for (int tx = 0; tx < width; tx += kBlock) {
      const int xEnd = std::min(width, tx + kBlock);
      for (int y0 = ty; y0 < yEnd; y0 += 8) {
        const uint8_t* rows[8];
        for (int k = 0; k < 8; ++k) rows[k] = src + (y0 + k) * srcStride;
        for (int x = tx; x < xEnd; ++x) {
          uint8_t eight[8];
          uint8_t* to;
          if (clockwise) {
            for (int k = 0; k < 8; ++k) eight[7 - k] = rows[k][x];
            to = dst + x * dstStride + (height - 8 - y0);
          } else {
            for (int k = 0; k < 8; ++k) eight[k] = rows[k][x];
            to = dst + (width - 1 - x) * dstStride + y0;
          }
          std::memcpy(to, eight, 8);
        }
      }
    }
  }
  // The last rows when the height is no multiple of 8.
  for (int y = fullRows; y < height; ++y) {
    const uint8_t* from = src + y * srcStride;
    for (int x = 0; x < width; ++x) {
      if (clockwise) {
        dst[x * dstStride + (height - 1 - y)] = from[x];
      } else {
        dst[(width - 1 - x) * dstStride + y] = from[x];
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
      if (clockwise == 180) {
        TurnTiles<1>(src, srcStride, width, height, clockwise, dst, dstStride);
      } else {
        TurnBytes(src, srcStride, width, height, clockwise == 90, dst, dstStride);
      }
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
