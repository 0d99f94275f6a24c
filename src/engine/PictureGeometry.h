// Crop bands and the geometry decisions of the picture path, as pure functions.
#pragma once

#include "codec/FFmpeg.h"

namespace marten {

struct TCropBands {
  int top = 0, bottom = 0, left = 0, right = 0;
  bool Any() const { return top || bottom || left || right; }
  bool operator==(const TCropBands&) const = default;
};

// The size and pixel format of a picture as it enters the scaler (after its crop bands).
struct TPictureGeometry {
  int width = 0, height = 0;
  int pixelFormat = AV_PIX_FMT_NONE;
  bool operator==(const TPictureGeometry&) const = default;
};

TPictureGeometry CroppedGeometry(int width, int height, int pixelFormat, const TCropBands& bands);

// The first frame's bands carried over to a picture of another size, each rounded down to an
// even number.
TCropBands RescaleCropBands(const TCropBands& first, int firstWidth, int firstHeight, int width,
                            int height);

// Crops a picture in place by its bands: the planes point into the same buffers (a view, no
// copy). False when the format cannot be cropped this way or the bands do not fit.
bool CropPictureView(AVFrame* frame, const TCropBands& bands);

}  // namespace marten
