#include "base/BgrToYuv.h"

#include <algorithm>

#include "base/VectorClones.h"

namespace marten {
namespace {

// Coefficients in 1/32768, rows of (blue, green, red); each chroma row sums to 0.
struct TMatrix {
  int y[3];
  int u[3];
  int v[3];
  int yOffset;
};
constexpr TMatrix kLimited{{3208, 16519, 8414}, {14392, -9535, -4857}, {-2340, -12052, 14392}, 16};
constexpr TMatrix kFull{{3736, 19234, 9798}, {16384, -10855, -5529}, {-2664, -13720, 16384}, 0};

// The helpers take restrict pointers: byte stores may alias anything, and without them the
// compiler gives up on vector code for the run-time alias checks it would need.
inline void SpreadRow(const uint8_t* __restrict src, int width, int16_t* __restrict b,
                      int16_t* __restrict g, int16_t* __restrict r) {
  for (int x = 0; x < width; ++x) {
    b[x] = src[3 * x];
    g[x] = src[3 * x + 1];
    r[x] = src[3 * x + 2];
  }
  b[width] = b[width - 1];  // an odd width's last chroma column counts its pixel twice
  g[width] = g[width - 1];
  r[width] = r[width - 1];
}

inline void LumaRow(const int16_t* __restrict b, const int16_t* __restrict g,
                    const int16_t* __restrict r, int width, const TMatrix m,
                    uint8_t* __restrict out) {
  const int add = (m.yOffset << 15) + (1 << 14);
  for (int x = 0; x < width; ++x) {
    const int level = (m.y[0] * b[x] + m.y[1] * g[x] + m.y[2] * r[x] + add) >> 15;
    out[x] = static_cast<uint8_t>(std::min(level, 255));
  }
}

inline void ChromaRow(const int16_t* __restrict b0, const int16_t* __restrict g0,
                      const int16_t* __restrict r0, const int16_t* __restrict b1,
                      const int16_t* __restrict g1, const int16_t* __restrict r1, int count,
                      const TMatrix m, uint8_t* __restrict u, uint8_t* __restrict v) {
  const int add = (128 << 17) + (1 << 16);
  for (int x = 0; x < count; ++x) {
    const int b = b0[2 * x] + b0[2 * x + 1] + b1[2 * x] + b1[2 * x + 1];
    const int g = g0[2 * x] + g0[2 * x + 1] + g1[2 * x] + g1[2 * x + 1];
    const int r = r0[2 * x] + r0[2 * x + 1] + r1[2 * x] + r1[2 * x + 1];
    const int cb = (m.u[0] * b + m.u[1] * g + m.u[2] * r + add) >> 17;
    const int cr = (m.v[0] * b + m.v[1] * g + m.v[2] * r + add) >> 17;
    u[x] = static_cast<uint8_t>(std::clamp(cb, 0, 255));
    v[x] = static_cast<uint8_t>(std::clamp(cr, 0, 255));
  }
}

// Two rows at a time, each spread into 16-bit planes first: the compiler turns that into vector
// code, reading the three interleaved channels directly it does not. y1 null: a last odd row.
MARTEN_VECTOR_CLONES
void RowPair(const uint8_t* row0, const uint8_t* row1, int width, bool fullRange, uint8_t* y0,
             uint8_t* y1, uint8_t* u, uint8_t* v, int16_t* scratch) {
  const TMatrix m = fullRange ? kFull : kLimited;
  const int padded = width + 1;
  int16_t* plane[6];
  for (int i = 0; i < 6; ++i) plane[i] = scratch + i * padded;
  SpreadRow(row0, width, plane[0], plane[1], plane[2]);
  LumaRow(plane[0], plane[1], plane[2], width, m, y0);
  SpreadRow(row1, width, plane[3], plane[4], plane[5]);
  if (y1) LumaRow(plane[3], plane[4], plane[5], width, m, y1);
  ChromaRow(plane[0], plane[1], plane[2], plane[3], plane[4], plane[5], (width + 1) / 2, m, u, v);
}

}  // namespace

void BgrToYuv420Rows(const TBitmap24& bitmap, int firstRow, int endRow, uint8_t* const data[4],
                     const int linesize[4], bool fullRange, std::vector<int16_t>& scratch) {
  const int width = bitmap.Width();
  endRow = std::min(endRow, bitmap.Height());
  if (width <= 0 || firstRow < 0 || firstRow >= endRow) return;
  scratch.resize(6 * static_cast<size_t>(width + 1));
  for (int y = firstRow; y < endRow; y += 2) {
    const bool pair = y + 1 < endRow;
    const uint8_t* row0 = bitmap.Scanline(y);
    RowPair(row0, pair ? bitmap.Scanline(y + 1) : row0, width, fullRange,
            data[0] + static_cast<ptrdiff_t>(y) * linesize[0],
            pair ? data[0] + static_cast<ptrdiff_t>(y + 1) * linesize[0] : nullptr,
            data[1] + static_cast<ptrdiff_t>(y / 2) * linesize[1],
            data[2] + static_cast<ptrdiff_t>(y / 2) * linesize[2], scratch.data());
  }
}

}  // namespace marten
