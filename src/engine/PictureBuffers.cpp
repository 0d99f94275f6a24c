/*
 * Keeps reusable pictures ready for writing. RenewPicture keeps a frame's buffers while format and
 * size match and the frame alone holds them, else allocates new ones. TPicturePool does the same
 * from one buffer pool sized for a single whole picture, rebuilt on any change of format or size,
 * and falls back to RenewPicture whenever the pool cannot be set up.
 */
#include "engine/PictureBuffers.h"

#include <algorithm>
#include <climits>

namespace marten {

bool RenewPicture(AVFrame* picture, AVPixelFormat format, int width, int height) {
  if (picture->buf[0] && picture->format == format && picture->width == width &&
      picture->height == height && av_frame_is_writable(picture)) {
    return true;
  }
  av_frame_unref(picture);
  picture->format = format;
  picture->width = width;
  picture->height = height;
  return av_frame_get_buffer(picture, 0) >= 0;
}

bool TPicturePool::Prepare(AVPixelFormat format, int width, int height) {
  // After a failure pool_ is empty, so every later call tries to build the pool again.
  if (pool_ && format == format_ && width == width_ && height == height_) return true;
  pool_.reset();
  format_ = AV_PIX_FMT_NONE;
  int linesize[4] = {};
  if (width <= 0 || height <= 0 || av_image_fill_linesizes(linesize, format, width) < 0) {
    return false;
  }
  ptrdiff_t aligned[4] = {};
  for (int i = 0; i < 4; ++i) {
    // Rows aligned for the scalers' and encoders' SIMD, as av_frame_get_buffer aligns them.
    linesize[i] = FFALIGN(linesize[i], 64);
    aligned[i] = linesize[i];
  }
  size_t planes[4] = {};
  if (av_image_fill_plane_sizes(planes, format, height, aligned) < 0) return false;
  // Example: 1920x1080 yuv420p gives linesizes 1920, 960 and 960, already multiples of 64, and
  // planes of 2073600, 518400 and 518400 bytes, so each pool buffer holds 3110464 bytes.
  size_t total = 64;  // readers may overrun the last row a little
  for (size_t plane : planes) total += plane;
  if (total > static_cast<size_t>(INT_MAX)) return false;
  pool_.reset(av_buffer_pool_init(total, nullptr));
  if (!pool_) return false;
  format_ = format;
  width_ = width;
  height_ = height;
  std::copy(linesize, linesize + 4, linesize_);
  return true;
}

bool TPicturePool::Renew(AVFrame* picture, AVPixelFormat format, int width, int height) {
  if (picture->buf[0] && picture->format == format && picture->width == width &&
      picture->height == height && av_frame_is_writable(picture)) {
    return true;
  }
  // Formats without plain planes (hardware, bit streams) take the general way.
  if (!Prepare(format, width, height)) return RenewPicture(picture, format, width, height);
  av_frame_unref(picture);
  // The whole picture lives in one pooled buffer; its planes are pointers into it at the offsets
  // the stored aligned linesizes give.
  picture->buf[0] = av_buffer_pool_get(pool_.get());
  if (!picture->buf[0]) return false;
  if (av_image_fill_pointers(picture->data, format, height, picture->buf[0]->data, linesize_) < 0) {
    av_frame_unref(picture);
    return false;
  }
  std::copy(linesize_, linesize_ + 4, picture->linesize);
  picture->extended_data = picture->data;
  picture->format = format;
  picture->width = width;
  picture->height = height;
  return true;
}

void CopyPictureProps(AVFrame* dst, const AVFrame* src) {
  // Copying adds to what dst has: a reused picture would collect every frame's side data.
  while (dst->nb_side_data > 0) av_frame_remove_side_data(dst, dst->side_data[0]->type);
  av_dict_free(&dst->metadata);
  av_frame_copy_props(dst, src);
}

}  // namespace marten
