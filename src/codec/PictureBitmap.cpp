#include "codec/PictureBitmap.h"

#include <cstring>

#include "base/BandHelper.h"
#include "base/BgrToYuv.h"

namespace marten {

TPictureBitmap::TPictureBitmap() = default;
TPictureBitmap::TPictureBitmap(bool twoThreads) : twoThreads_(twoThreads) {}
TPictureBitmap::~TPictureBitmap() = default;
TPictureBitmap::TPictureBitmap(TPictureBitmap&&) noexcept = default;
TPictureBitmap& TPictureBitmap::operator=(TPictureBitmap&&) noexcept = default;

namespace {

bool Is420(AVPixelFormat format) {
  return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
}

}  // namespace

int TPictureBitmap::BandSplit(AVPixelFormat format, int width, int height) const {
  // Both ways give the same rows as one piece only for 4:2:0 of even sizes (the scaler's
  // special converters), cut at an even row.
  if (!twoThreads_ || !Is420(format) || (width & 1) || (height & 1)) return 0;
  return BandSplitRow(width, height);
}

bool TPictureBitmap::StartHelper() {
  if (!helper_) helper_ = MakeBandHelper();
  if (!helper_) twoThreads_ = false;  // no thread to be had: one piece from now on
  return helper_ != nullptr;
}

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
  // Scaling straight into the bitmap's rows spares an intermediate buffer and its copy, except
  // where the scaler's fast converters leave the last pixels of each row unwritten: widths that
  // are not a multiple of 16, when the row has no room past its end (the bitmap's 4-byte rows
  // have none). Those pictures go through rows padded to 16 pixels.
  const bool padded = width % 16 != 0;
  const int stride = padded ? FFALIGN(FFALIGN(width, 16) * 3, 64) : bitmap_.Stride();
  if (padded) padded_.resize(static_cast<size_t>(stride) * height);
  uint8_t* const rows = padded ? padded_.data() : bitmap_.Bits();
  if (!Scale(data, linesize, format, width, height, rows, stride)) return false;
  if (padded) {
    for (int y = 0; y < height; ++y) {
      std::memcpy(bitmap_.Scanline(y), rows + static_cast<ptrdiff_t>(y) * stride,
                  static_cast<size_t>(width) * 3);
    }
  }
  return true;
}

bool TPictureBitmap::Scale(const uint8_t* const data[4], const int linesize[4],
                           AVPixelFormat format, int width, int height, uint8_t* rows,
                           int stride) {
  const int dstStride[4] = {stride, 0, 0, 0};
  const int split = BandSplit(format, width, height);
  if (split && StartHelper()) {
    const int lower = height - split;
    toBgr_.reset(sws_getCachedContext(toBgr_.release(), width, split, format, width, split,
                                      AV_PIX_FMT_BGR24, kScalerFlags, nullptr, nullptr, nullptr));
    toBgrLower_.reset(sws_getCachedContext(toBgrLower_.release(), width, lower, format, width,
                                           lower, AV_PIX_FMT_BGR24, kScalerFlags, nullptr, nullptr,
                                           nullptr));
    if (toBgr_ && toBgrLower_) {
      RunInTwoBands(helper_.get(), split, height, [&](int first, int end) {
        const ptrdiff_t chroma = first / 2;
        const uint8_t* src[4] = {data[0] + static_cast<ptrdiff_t>(first) * linesize[0],
                                 data[1] + chroma * linesize[1], data[2] + chroma * linesize[2],
                                 nullptr};
        uint8_t* dst[4] = {rows + static_cast<ptrdiff_t>(first) * stride, nullptr, nullptr,
                           nullptr};
        sws_scale(first == 0 ? toBgr_.get() : toBgrLower_.get(), src, linesize, 0, end - first,
                  dst, dstStride);
      });
      return true;
    }
  }
  toBgr_.reset(sws_getCachedContext(toBgr_.release(), width, height, format, width, height,
                                    AV_PIX_FMT_BGR24, kScalerFlags, nullptr, nullptr, nullptr));
  if (!toBgr_) return false;
  uint8_t* dst[4] = {rows, nullptr, nullptr, nullptr};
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
  // Odd sizes came with interpolated chroma (the scaler's general way), which its own way back
  // undoes better than block means.
  if (Is420(format_) && !(width_ & 1) && !(height_ & 1)) {
    const bool full = format_ == AV_PIX_FMT_YUVJ420P;
    const int split = BandSplit(format_, width_, height_);
    RunInTwoBands(split && StartHelper() ? helper_.get() : nullptr, split, height_,
                  [&](int first, int end) {
                    BgrToYuv420Rows(bitmap_, first, end, data, linesize, full,
                                    first == 0 ? scratch_ : scratchLower_);
                  });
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
