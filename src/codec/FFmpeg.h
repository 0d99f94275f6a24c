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

#include "base/Releaser.h"

namespace marten {

using AVFormatInputPtr = Owned<AVFormatContext, avformat_close_input>;
// An output context: the caller closes its pb (or custom I/O) before the context goes.
using AVFormatOutputPtr = Owned<AVFormatContext, avformat_free_context>;
using AVCodecContextPtr = Owned<AVCodecContext, avcodec_free_context>;
using AVFramePtr = Owned<AVFrame, av_frame_free>;
using AVPacketPtr = Owned<AVPacket, av_packet_free>;
using SwsContextPtr = Owned<SwsContext, sws_freeContext>;
using SwrContextPtr = Owned<SwrContext, swr_free>;
using AVFilterGraphPtr = Owned<AVFilterGraph, avfilter_graph_free>;
using AVFilterInOutPtr = Owned<AVFilterInOut, avfilter_inout_free>;
using AVBSFContextPtr = Owned<AVBSFContext, av_bsf_free>;
using AVAudioFifoPtr = Owned<AVAudioFifo, av_audio_fifo_free>;
// Buffers still out stay valid; the pool goes with the last of them.
using AVBufferPoolPtr = Owned<AVBufferPool, av_buffer_pool_uninit>;
using AVBufferPtr = Owned<uint8_t, av_free>;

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
