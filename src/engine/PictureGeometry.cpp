/*
 * Integer arithmetic on crop bands: the size left after cropping, the first frame's bands scaled
 * to a new picture size, and an in-place crop that only moves plane pointers through libavutil.
 */
#include "engine/PictureGeometry.h"

namespace marten {

TPictureGeometry CroppedGeometry(int width, int height, int pixelFormat, const TCropBands& bands) {
  return {width - bands.left - bands.right, height - bands.top - bands.bottom, pixelFormat};
}

TCropBands RescaleCropBands(const TCropBands& first, int firstWidth, int firstHeight, int width,
                            int height) {
  const auto scale = [](int band, int size, int firstSize) {
    if (firstSize <= 0) return 0;
    // Example: a top band of 10 on a 480-line first frame becomes 720 * 10 / 480 = 15 on a
    // 720-line picture, then 14 once the low bit is cleared.
    return static_cast<int>(int64_t(size) * band / firstSize) & ~1;
  };
  return {scale(first.top, height, firstHeight), scale(first.bottom, height, firstHeight),
          scale(first.left, width, firstWidth), scale(first.right, width, firstWidth)};
}

bool CropPictureView(AVFrame* frame, const TCropBands& bands) {
  if (!bands.Any()) return true;
  if (bands.top < 0 || bands.bottom < 0 || bands.left < 0 || bands.right < 0) return false;
  frame->crop_top = bands.top;
  frame->crop_bottom = bands.bottom;
  frame->crop_left = bands.left;
  frame->crop_right = bands.right;
  // Unaligned: the bands are exact, the planes may start anywhere.
  return av_frame_apply_cropping(frame, AV_FRAME_CROP_UNALIGNED) >= 0;
}

}  // namespace marten
