// The classic deinterlacer: even lines are kept, every odd line is rebuilt from its vertical
// neighbours with the kernel (-1 4 2 4 -1) / 8, edge lines repeated.
#pragma once

#include <cstdint>

#include "codec/FFmpeg.h"

namespace marten {

// One plane of 8-bit samples, from src into dst (which must not overlap it).
void DeinterlacePlane(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int width,
                      int height);

// Every plane of a planar 8-bit picture (YUV of any subsampling, grey) into dst, which has the
// same format and size; false for other formats.
bool DeinterlacePicture(AVFrame* dst, const AVFrame* src);

}  // namespace marten
