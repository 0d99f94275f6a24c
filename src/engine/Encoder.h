// The encode step of one output stream: a frame (or the end) into the encoder, every packet it
// gives out timed in the stream's time base and handed to the packet sink. The codec context
// (opened by the caller), an encoder the libraries lack and the two-pass log stay the caller's.
// Used by the thread that runs the job only.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "codec/CodecUtils.h"
#include "codec/FFmpeg.h"
#include "engine/ExternalEncoders.h"

namespace marten {

// Where the packets of a stream go: its bitstream filters and the muxer. The packet's data may
// be taken; the sink leaves the packet blank or unreferenced.
using TPacketSink = std::function<void(AVPacket* pkt)>;

// What the encoder told about its packets.
struct TEncoderStats {
  float quality = -1.0f;                       // quantizer of the last packet
  int lastPictureType = AV_PICTURE_TYPE_NONE;  // of the last packet
  std::array<uint64_t, 3> lastError{};         // error sums of the last packet, for PSNR
  std::array<uint64_t, 3> errorSums{};         // and of all packets
  int64_t lastPacketPtsUs = kNoTimestamp;
};

class TEncoder {
 public:
  // st is the stream the packets are for: its index and time base are read at each packet (the
  // muxer may set the time base when it writes its header). external encodes instead of enc
  // when given; enc then holds the parameters only.
  TEncoder(AVCodecContext* enc, TExternalAudioEncoder* external, const AVStream* st,
           FILE* twoPassLog, TPacketSink sink);
  TEncoder(const TEncoder&) = delete;
  TEncoder& operator=(const TEncoder&) = delete;

  // One frame, or null for the end; gives the bytes of the packets handed on. Throws
  // EngineException when the encoder fails.
  int Encode(const AVFrame* frame);
  int Flush() { return Encode(nullptr); }

  const TEncoderStats& Stats() const { return stats_; }
  // A later segment of a joined output goes on from the quality shown so far.
  void TakeQualityFrom(const TEncoder& before) { stats_.quality = before.stats_.quality; }

 private:
  int Deliver(AVPacket* pkt);
  void TakeQualityStats(const AVPacket* pkt);

  AVCodecContext* enc_;
  TExternalAudioEncoder* external_;
  const AVStream* st_;
  FILE* twoPassLog_;
  TPacketSink sink_;
  AVPacketPtr packet_;
  TEncoderStats stats_;
};

}  // namespace marten
