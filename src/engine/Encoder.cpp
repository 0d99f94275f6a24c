#include "engine/Encoder.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/EngineException.h"

namespace marten {
namespace {

uint64_t ReadLittleEndian(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

TEncoder::TEncoder(AVCodecContext* enc, TExternalAudioEncoder* external, const AVStream* st,
                   FILE* twoPassLog, TPacketSink sink)
    : enc_(enc),
      external_(external),
      st_(st),
      twoPassLog_(twoPassLog),
      sink_(std::move(sink)),
      packet_(MakePacket()) {
  if (!packet_) throw EngineException("Not enough memory");
}

int TEncoder::Encode(const AVFrame* frame) {
  const char* failure =
      enc_->codec_type == AVMEDIA_TYPE_VIDEO ? "Video encoding failed" : "Audio encoding failed";
  int bytes = 0;
  if (external_) {
    std::vector<AVPacketPtr> packets;
    if (external_->Encode(frame, packets) < 0) throw EngineException(failure);
    for (AVPacketPtr& pkt : packets) bytes += Deliver(pkt.get());
    return bytes;
  }
  const int sent = avcodec_send_frame(enc_, frame);
  if (sent < 0 && sent != AVERROR_EOF) throw EngineException(failure);
  AVPacket* pkt = packet_.get();
  while (true) {
    const int received = avcodec_receive_packet(enc_, pkt);
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) break;
    if (received < 0) throw EngineException(failure);
    bytes += Deliver(pkt);
  }
  return bytes;
}

// Quality, picture type and error sums the encoder attaches to a packet.
void TEncoder::TakeQualityStats(const AVPacket* pkt) {
  size_t size = 0;
  const uint8_t* stats = av_packet_get_side_data(pkt, AV_PKT_DATA_QUALITY_STATS, &size);
  if (!stats || size < 8) return;
  // A signed lambda: encoders write -1 * FF_QP2LAMBDA when they have no quantiser to tell.
  const auto lambda = static_cast<int32_t>(static_cast<uint32_t>(ReadLittleEndian(stats, 4)));
  stats_.quality = static_cast<float>(lambda) / FF_QP2LAMBDA;
  stats_.lastPictureType = stats[4];
  const int errors = std::min<int>(stats[5], 3);
  for (int i = 0; i < errors && size >= 8 + 8 * static_cast<size_t>(i + 1); ++i) {
    stats_.lastError[i] = ReadLittleEndian(stats + 8 + 8 * i, 8);
    stats_.errorSums[i] += stats_.lastError[i];
  }
}

// One packet timed in the encoder's time base to the sink; gives its size.
int TEncoder::Deliver(AVPacket* pkt) {
  const int size = pkt->size;
  if (enc_->codec_type == AVMEDIA_TYPE_VIDEO) {
    TakeQualityStats(pkt);
    if (pkt->pts != AV_NOPTS_VALUE) {
      stats_.lastPacketPtsUs = av_rescale_q(pkt->pts, enc_->time_base, AV_TIME_BASE_Q);
    }
  }
  if (twoPassLog_ && enc_->stats_out && *enc_->stats_out) std::fputs(enc_->stats_out, twoPassLog_);
  pkt->stream_index = st_->index;
  av_packet_rescale_ts(pkt, enc_->time_base, st_->time_base);
  sink_(pkt);
  av_packet_unref(pkt);
  return size;
}

}  // namespace marten
