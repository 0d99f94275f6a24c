// The FFmpeg headers in one place, and one RAII owner per FFmpeg object kind.
#pragma once

#ifndef __STDC_CONSTANT_MACROS
#define __STDC_CONSTANT_MACROS
#endif

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavdevice/avdevice.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/avstring.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/fifo.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>

namespace marten {

struct AVFormatInputDeleter {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
// An output context: the caller closes its pb (or custom I/O) before the context goes.
struct AVFormatOutputDeleter {
  void operator()(AVFormatContext* c) const { avformat_free_context(c); }
};
struct AVCodecContextDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct AVFrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct AVPacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsContextDeleter {
  void operator()(SwsContext* c) const { sws_freeContext(c); }
};
struct SwrContextDeleter {
  void operator()(SwrContext* c) const { swr_free(&c); }
};
struct AVFilterGraphDeleter {
  void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};
struct AVBSFContextDeleter {
  void operator()(AVBSFContext* c) const { av_bsf_free(&c); }
};
struct AVAudioFifoDeleter {
  void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
struct AVDictionaryDeleter {
  void operator()(AVDictionary* d) const { av_dict_free(&d); }
};
struct AVBufferPoolDeleter {
  // Buffers still out stay valid; the pool goes with the last of them.
  void operator()(AVBufferPool* p) const { av_buffer_pool_uninit(&p); }
};
struct AVFreeDeleter {
  void operator()(void* p) const { av_free(p); }
};

using AVFormatInputPtr = std::unique_ptr<AVFormatContext, AVFormatInputDeleter>;
using AVFormatOutputPtr = std::unique_ptr<AVFormatContext, AVFormatOutputDeleter>;
using AVCodecContextPtr = std::unique_ptr<AVCodecContext, AVCodecContextDeleter>;
using AVFramePtr = std::unique_ptr<AVFrame, AVFrameDeleter>;
using AVPacketPtr = std::unique_ptr<AVPacket, AVPacketDeleter>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextDeleter>;
using SwrContextPtr = std::unique_ptr<SwrContext, SwrContextDeleter>;
using AVFilterGraphPtr = std::unique_ptr<AVFilterGraph, AVFilterGraphDeleter>;
using AVBSFContextPtr = std::unique_ptr<AVBSFContext, AVBSFContextDeleter>;
using AVAudioFifoPtr = std::unique_ptr<AVAudioFifo, AVAudioFifoDeleter>;
using AVBufferPoolPtr = std::unique_ptr<AVBufferPool, AVBufferPoolDeleter>;
using AVBufferPtr = std::unique_ptr<uint8_t, AVFreeDeleter>;

// An AVDictionary* the caller fills and passes by address; freed on scope exit.
class AVDictionaryOwner {
 public:
  AVDictionaryOwner() = default;
  AVDictionaryOwner(const AVDictionaryOwner&) = delete;
  AVDictionaryOwner& operator=(const AVDictionaryOwner&) = delete;
  ~AVDictionaryOwner() { av_dict_free(&dict_); }
  AVDictionary** operator&() { return &dict_; }
  AVDictionary* get() const { return dict_; }
  int count() const { return av_dict_count(dict_); }

 private:
  AVDictionary* dict_ = nullptr;
};

// A decoded subtitle; its rectangles go with it.
class AVSubtitleOwner {
 public:
  AVSubtitleOwner() = default;
  AVSubtitleOwner(AVSubtitleOwner&& other) noexcept : sub_(other.sub_) { other.sub_ = {}; }
  AVSubtitleOwner& operator=(AVSubtitleOwner&& other) noexcept {
    if (this != &other) {
      avsubtitle_free(&sub_);
      sub_ = other.sub_;
      other.sub_ = {};
    }
    return *this;
  }
  ~AVSubtitleOwner() { avsubtitle_free(&sub_); }
  AVSubtitle* get() { return &sub_; }
  const AVSubtitle* get() const { return &sub_; }
  AVSubtitle* operator->() { return &sub_; }
  const AVSubtitle* operator->() const { return &sub_; }

 private:
  AVSubtitle sub_{};
};

// A channel layout that frees what it holds. A layout of unspecified order becomes the default
// layout of its channel count: the resampler takes no other.
class AVChannelLayoutOwner {
 public:
  AVChannelLayoutOwner() = default;
  explicit AVChannelLayoutOwner(int channels) { av_channel_layout_default(&layout_, channels); }
  explicit AVChannelLayoutOwner(const AVChannelLayout& layout) {
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC)
      av_channel_layout_default(&layout_, layout.nb_channels);
    else
      av_channel_layout_copy(&layout_, &layout);
  }
  AVChannelLayoutOwner(const AVChannelLayoutOwner& other) : AVChannelLayoutOwner(other.layout_) {}
  AVChannelLayoutOwner& operator=(const AVChannelLayoutOwner& other) {
    if (this != &other) {
      av_channel_layout_uninit(&layout_);
      av_channel_layout_copy(&layout_, &other.layout_);
    }
    return *this;
  }
  ~AVChannelLayoutOwner() { av_channel_layout_uninit(&layout_); }
  // Not const: swr_alloc_set_opts2 takes the layouts by plain pointer.
  AVChannelLayout* get() { return &layout_; }
  const AVChannelLayout* get() const { return &layout_; }
  bool operator==(const AVChannelLayoutOwner& other) const {
    return av_channel_layout_compare(&layout_, &other.layout_) == 0;
  }

 private:
  AVChannelLayout layout_{};
};

inline AVFramePtr MakeFrame() {
  return AVFramePtr(av_frame_alloc());
}
inline AVPacketPtr MakePacket() {
  return AVPacketPtr(av_packet_alloc());
}

}  // namespace marten
