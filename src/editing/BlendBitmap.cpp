#include "editing/BlendBitmap.h"

#include <algorithm>
#include <cstdint>

#include "base/VectorClones.h"

namespace marten {
namespace {

// Restrict pointers and the wider vectors where the processor has them: a watermark is blended
// into every picture of a conversion.
MARTEN_VECTOR_CLONES
void BlendRow(uint8_t* __restrict d, const uint8_t* __restrict s, size_t bytes, uint32_t keep,
              uint32_t a) {
  for (size_t i = 0; i < bytes; ++i) d[i] = static_cast<uint8_t>((keep * d[i] + a * s[i]) >> 8);
}

}  // namespace

void BlendBitmap(TBitmap24& dst, const TBitmap24& src, int x, int y, int alpha) {
  // 64-bit: positions far outside the picture must not wrap into it.
  const int64_t x64 = x, y64 = y;
  const int64_t srcX = std::max<int64_t>(0, -x64), srcY = std::max<int64_t>(0, -y64);
  const int64_t dstX = std::max<int64_t>(0, x64), dstY = std::max<int64_t>(0, y64);
  const int64_t rows = std::min<int64_t>(src.Height() - srcY, dst.Height() - dstY);
  const int64_t cols = std::min<int64_t>(src.Width() - srcX, dst.Width() - dstX);
  if (rows <= 0 || cols <= 0) return;
  const uint32_t a = static_cast<uint32_t>(std::clamp(alpha, 0, 255));
  if (a == 0) return;
  const uint32_t keep = 256 - a;
  const size_t bytes = static_cast<size_t>(cols) * 3;
  for (int64_t r = 0; r < rows; ++r) {
    const uint8_t* s = src.Scanline(static_cast<int>(srcY + r)) + srcX * 3;
    uint8_t* d = dst.Scanline(static_cast<int>(dstY + r)) + dstX * 3;
    BlendRow(d, s, bytes, keep, a);
  }
}

}  // namespace marten
