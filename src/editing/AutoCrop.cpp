#include "editing/AutoCrop.h"

#include <algorithm>

#include "codec/CodecLoader.h"
#include "codec/FFmpeg.h"
#include "codec/PictureBitmap.h"
#include "codec/UnicodeProtocol.h"

namespace marten {
namespace {

int Luma(const uint8_t* bgr) {
  return (29 * bgr[0] + 150 * bgr[1] + 77 * bgr[2]) >> 8;
}

bool RowHasContent(const TBitmap24& p, int y, int limit) {
  const uint8_t* row = p.Scanline(y);
  int64_t sum = 0;
  for (int x = 0; x < p.Width(); ++x) sum += Luma(row + 3 * x);
  return sum > static_cast<int64_t>(limit) * p.Width();
}

bool ColumnHasContent(const TBitmap24& p, int x, int top, int bottom, int limit) {
  int64_t sum = 0;
  for (int y = top; y < bottom; ++y) sum += Luma(p.Scanline(y) + 3 * x);
  return sum > static_cast<int64_t>(limit) * (bottom - top);
}

}  // namespace

TCropBands BlackBands(const TBitmap24& p, int limit) {
  const int w = p.Width(), h = p.Height();
  int top = 0;
  while (top < h && !RowHasContent(p, top, limit)) ++top;
  if (top == h) return {h, 0, w, 0};
  int bottom = h;
  while (bottom > top && !RowHasContent(p, bottom - 1, limit)) --bottom;
  // Columns are judged over the rows with content only, so a letterbox does not darken them.
  int left = 0;
  while (left < w && !ColumnHasContent(p, left, top, bottom, limit)) ++left;
  int right = w;
  while (right > left && !ColumnHasContent(p, right - 1, top, bottom, limit)) --right;
  return {top, h - bottom, left, w - right};
}

TCropBands CommonBlackBands(const std::vector<TBitmap24>& pictures, int limit) {
  bool any = false;
  TCropBands common;
  for (const TBitmap24& p : pictures) {
    if (p.Empty()) continue;
    const TCropBands b = BlackBands(p, limit);
    if (b.Top >= p.Height() || b.Left >= p.Width()) continue;  // black all over
    if (!any) {
      common = b;
      any = true;
      continue;
    }
    common.Top = std::min(common.Top, b.Top);
    common.Bottom = std::min(common.Bottom, b.Bottom);
    common.Left = std::min(common.Left, b.Left);
    common.Right = std::min(common.Right, b.Right);
  }
  if (!any) return {};
  return {common.Top / 2 * 2, common.Bottom / 2 * 2, common.Left / 2 * 2, common.Right / 2 * 2};
}

namespace {

// The reading side of SamplePictures: one input, its video decoder, a scaler to bitmaps.
class TSampler {
 public:
  ~TSampler() {
    TCodecLockGuard lock;
    decoder_.reset();
    input_.reset();
  }

  bool Open(const std::string& fileName) {
    AVFormatContext* ctx = nullptr;
    if (OpenInputFile(&ctx, ToLibraryName(fileName), nullptr, nullptr, io_) < 0) return false;
    input_.reset(ctx);
    TCodecLockGuard lock;
    if (avformat_find_stream_info(ctx, nullptr) < 0) return false;
    const AVCodec* codec = nullptr;
    stream_ = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream_ < 0 || !codec) return false;
    decoder_.reset(avcodec_alloc_context3(codec));
    if (!decoder_ ||
        avcodec_parameters_to_context(decoder_.get(), ctx->streams[stream_]->codecpar) < 0) {
      return false;
    }
    return avcodec_open2(decoder_.get(), codec, nullptr) >= 0;
  }

  // The start and the duration of the video stream in its time base; duration 0 when unknown.
  int64_t Start() const {
    const AVStream* s = input_->streams[stream_];
    return s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
  }
  int64_t Duration() const {
    const AVStream* s = input_->streams[stream_];
    if (s->duration > 0) return s->duration;
    if (input_->duration > 0) return av_rescale_q(input_->duration, AV_TIME_BASE_Q, s->time_base);
    return 0;
  }

  // The first picture at or after `at` (stream time base), or the next one when `at` < 0.
  bool Picture(int64_t at, TBitmap24& out) {
    if (at >= 0) {
      if (av_seek_frame(input_.get(), stream_, at, AVSEEK_FLAG_BACKWARD) < 0) return false;
      avcodec_flush_buffers(decoder_.get());
    }
    AVPacketPtr packet(av_packet_alloc());
    AVFramePtr frame(av_frame_alloc());
    if (!packet || !frame) return false;
    // Bounded, so that a file that never yields a picture cannot keep us here.
    for (int reads = 0; reads < 2000; ++reads) {
      const int read = av_read_frame(input_.get(), packet.get());
      if (read >= 0 && packet->stream_index != stream_) {
        av_packet_unref(packet.get());
        continue;
      }
      const int sent = avcodec_send_packet(decoder_.get(), read >= 0 ? packet.get() : nullptr);
      av_packet_unref(packet.get());
      if (sent < 0 && sent != AVERROR(EAGAIN) && read >= 0) continue;  // a damaged packet
      while (avcodec_receive_frame(decoder_.get(), frame.get()) >= 0) {
        const int64_t pts = frame->best_effort_timestamp;
        if (at >= 0 && pts != AV_NOPTS_VALUE && pts < at) continue;  // before the seek target
        if (!bitmap_.ToBitmap(frame.get())) return false;
        out = bitmap_.Bitmap();
        return true;
      }
      if (read < 0) return false;
    }
    return false;
  }

 private:
  std::unique_ptr<TUnicodeFile> io_;  // outlives input_ (declared first, destroyed last)
  AVFormatInputPtr input_;
  AVCodecContextPtr decoder_;
  TPictureBitmap bitmap_;
  int stream_ = -1;
};

}  // namespace

std::vector<TBitmap24> SamplePictures(const std::string& fileName, int count) {
  std::vector<TBitmap24> pictures;
  TSampler sampler;
  if (count <= 0 || !sampler.Open(fileName)) return pictures;
  const int64_t duration = sampler.Duration();
  TBitmap24 picture;
  for (int i = 0; i < count; ++i) {
    // Without a duration the pictures follow one another from the start.
    const int64_t at = duration > 0 ? sampler.Start() + duration * (i + 1) / (count + 1) : -1;
    if (!sampler.Picture(at, picture)) break;
    pictures.push_back(picture);
  }
  return pictures;
}

TCropBands DetectBlackBorders(const std::string& fileName, int samples) {
  return CommonBlackBands(SamplePictures(fileName, samples));
}

}  // namespace marten
