// Converts a decoded picture into a 24-bit BGR bitmap and back, with cached bicubic scalers.
// Used by the engine's preview and hooks, the probe and the player. One converter per use
// (preview, hook, ...); not thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/Bitmap24.h"
#include "codec/FFmpeg.h"

namespace marten {

class TBandHelper;

class TPictureBitmap {
 public:
  TPictureBitmap();
  // twoThreads: a picture of some size is converted in two bands at once, the lower one on a
  // helper thread of this converter's own (started at the first such picture).
  explicit TPictureBitmap(bool twoThreads);
  ~TPictureBitmap();
  TPictureBitmap(TPictureBitmap&&) noexcept;
  TPictureBitmap& operator=(TPictureBitmap&&) noexcept;

  // Fills Bitmap() from the picture; false when no scaler can be made for its format.
  bool ToBitmap(const uint8_t* const data[4], const int linesize[4], AVPixelFormat format,
                int width, int height);
  bool ToBitmap(const AVFrame* frame);

  // Writes Bitmap() back into a picture of the format and size of the last ToBitmap (the caller
  // makes the picture writable first); false when no scaler can be made. YUV 4:2:0 pictures of even
  // sizes take a way of their own (see BgrToYuv.h) instead of the scaler.
  bool FromBitmap(uint8_t* const data[4], const int linesize[4]);
  bool FromBitmap(AVFrame* frame);

  TBitmap24& Bitmap() { return bitmap_; }
  const TBitmap24& Bitmap() const { return bitmap_; }

  // True when the last ToBitmap had to convert (format, odd size or row layout); false when the
  // picture's rows were already the bitmap's.
  bool Converted() const { return converted_; }

  // The bicubic scaler flags (SWS_BICUBIC).
  static constexpr int kScalerFlags = 4;

 private:
  // Where the two bands meet; 0 when the picture is converted in one piece.
  int BandSplit(AVPixelFormat format, int width, int height) const;
  bool StartHelper();
  // The conversion into 24-bit rows of stride bytes at rows.
  bool Scale(const uint8_t* const data[4], const int linesize[4], AVPixelFormat format, int width,
             int height, uint8_t* rows, int stride);

  TBitmap24 bitmap_;
  SwsContextPtr toBgr_;
  SwsContextPtr toBgrLower_;  // the lower band's, used on the helper thread
  SwsContextPtr fromBgr_;
  std::vector<uint8_t> padded_;  // rows with room past their end, for widths the scaler needs it
  std::vector<int16_t> scratch_;
  std::vector<int16_t> scratchLower_;  // the lower band's
  bool twoThreads_ = false;
  std::unique_ptr<TBandHelper> helper_;
  AVPixelFormat format_ = AV_PIX_FMT_NONE;
  int width_ = 0;
  int height_ = 0;
  bool converted_ = false;
};

// A picture needs converting unless it is BGR 24-bit with even sizes and rows laid out as the
// bitmap's (width * 3 rounded up to 4 bytes).
bool NeedsBitmapConversion(AVPixelFormat format, int width, int height, int firstLineSize);

}  // namespace marten
