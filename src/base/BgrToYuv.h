// BGR 24-bit rows into YUV 4:2:0 planes (BT.601, the scalers' default matrix) without a scaler:
// the hook's way back, several times faster than the general path and exact row by row, so that
// two threads can each take a band of rows.
#pragma once

#include <cstdint>
#include <vector>

#include "base/Bitmap24.h"

namespace marten {

// Rows firstRow..endRow-1 of bitmap into planes of its size (chroma rounded up). firstRow is
// even, and so is endRow unless it is the height. Chroma is the mean of each 2 x 2 block (an
// odd last column or row counts twice). fullRange: 0..255 levels (yuvj420p), else 16..235.
// scratch is the caller's, reused between calls.
void BgrToYuv420Rows(const TBitmap24& bitmap, int firstRow, int endRow, uint8_t* const data[4],
                     const int linesize[4], bool fullRange, std::vector<int16_t>& scratch);

}  // namespace marten
