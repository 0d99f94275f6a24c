#include "engine/PictureBuffers.h"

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

void CopyPictureProps(AVFrame* dst, const AVFrame* src) {
  // Copying adds to what dst has: a reused picture would collect every frame's side data.
  while (dst->nb_side_data > 0) av_frame_remove_side_data(dst, dst->side_data[0]->type);
  av_dict_free(&dst->metadata);
  av_frame_copy_props(dst, src);
}

}  // namespace marten
