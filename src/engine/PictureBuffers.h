// Pictures the engine writes itself (scaled pictures, the hook buffer), reused from frame to
// frame.
#pragma once

#include "codec/FFmpeg.h"

namespace marten {

// Makes a picture of a format and size ready to be written: its buffers are kept while they fit
// and nobody else (an encoder) holds them, else new ones are allocated. False when out of memory.
bool RenewPicture(AVFrame* picture, AVPixelFormat format, int width, int height);

// Buffers for the pictures written again and again (the hook buffer, scaled pictures). Those an
// encoder or a kept picture still holds stay theirs; the others come back to be reused, as a
// buffer allocated afresh for every picture costs its page faults each time. One owner's thread.
class TPicturePool {
 public:
  // As RenewPicture, new buffers coming from the pool.
  bool Renew(AVFrame* picture, AVPixelFormat format, int width, int height);

 private:
  bool Prepare(AVPixelFormat format, int width, int height);

  AVBufferPoolPtr pool_;
  AVPixelFormat format_ = AV_PIX_FMT_NONE;
  int width_ = 0;
  int height_ = 0;
  int linesize_[4] = {};
};

// The properties of src (times, flags, side data) on dst, replacing those dst had.
void CopyPictureProps(AVFrame* dst, const AVFrame* src);

}  // namespace marten
