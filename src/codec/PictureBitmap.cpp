#include "codec/PictureBitmap.h"

#include <cstring>

namespace marten {

bool NeedsBitmapConversion(AVPixelFormat format, int width, int height, int firstLineSize) {
  return format != AV_PIX_FMT_BGR24 || (width & 1) || (height & 1) ||
         TBitmap24::RowBytes(width) != firstLineSize;
}

bool TPictureBitmap::ToBitmap(const uint8_t* const data[4], const int linesize[4],
                              AVPixelFormat format, int width, int height) {
  bitmap_.SetSize(width, height);
  format_ = format;
  width_ = width;
  height_ = height;
  converted_ = NeedsBitmapConversion(format, width, height, linesize[0]);
  if (!converted_) {
    for (int y = 0; y < height; ++y) {
      std::memcpy(bitmap_.Scanline(y), data[0] + static_cast<ptrdiff_t>(y) * linesize[0],
                  static_cast<size_t>(linesize[0]));
    }
    return true;
  }
  // Scaling straight into the bitmap's rows spares the intermediate buffer and its copy.
  toBgr_.reset(sws_getCachedContext(toBgr_.release(), width, height, format, width, height,
                                    AV_PIX_FMT_BGR24, kScalerFlags, nullptr, nullptr, nullptr));
  if (!toBgr_) return false;
  uint8_t* dst[4] = {bitmap_.Bits(), nullptr, nullptr, nullptr};
  const int dstStride[4] = {bitmap_.Stride(), 0, 0, 0};
  sws_scale(toBgr_.get(), data, linesize, 0, height, dst, dstStride);
  return true;
}

bool TPictureBitmap::ToBitmap(const AVFrame* frame) {
  return ToBitmap(frame->data, frame->linesize, static_cast<AVPixelFormat>(frame->format),
                  frame->width, frame->height);
}

bool TPictureBitmap::FromBitmap(uint8_t* const data[4], const int linesize[4]) {
  if (!converted_) {
    for (int y = 0; y < height_; ++y) {
      std::memcpy(data[0] + static_cast<ptrdiff_t>(y) * linesize[0], bitmap_.Scanline(y),
                  static_cast<size_t>(linesize[0]));
    }
    return true;
  }
  fromBgr_.reset(sws_getCachedContext(fromBgr_.release(), width_, height_, AV_PIX_FMT_BGR24, width_,
                                      height_, format_, kScalerFlags, nullptr, nullptr, nullptr));
  if (!fromBgr_) return false;
  const uint8_t* src[4] = {bitmap_.Bits(), nullptr, nullptr, nullptr};
  const int srcStride[4] = {bitmap_.Stride(), 0, 0, 0};
  sws_scale(fromBgr_.get(), src, srcStride, 0, height_, data, linesize);
  return true;
}

bool TPictureBitmap::FromBitmap(AVFrame* frame) {
  return FromBitmap(frame->data, frame->linesize);
}

}  // namespace marten
