// Pictures the engine writes itself (scaled pictures, the hook buffer), reused from frame to
// frame.
#pragma once

#include "codec/FFmpeg.h"

namespace marten {

// Makes a picture of a format and size ready to be written: its buffers are kept while they fit
// and nobody else (an encoder) holds them, else new ones are allocated. False when out of memory.
bool RenewPicture(AVFrame* picture, AVPixelFormat format, int width, int height);

// The properties of src (times, flags, side data) on dst, replacing those dst had.
void CopyPictureProps(AVFrame* dst, const AVFrame* src);

}  // namespace marten
