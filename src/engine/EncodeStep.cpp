// The encode step of an output stream: a frame (or the end) into the encoder, every packet it
// gives out to the packet writer. The picture and sound paths feed it.
#include <algorithm>
#include <cstdio>

#include "codec/CodecUtils.h"
#include "engine/JobState.h"
#include "engine/TranscodeJob.h"

namespace marten {
namespace {

uint64_t ReadLittleEndian(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Quality, picture type and error sums the encoder attaches to a packet.
void TakeQualityStats(TOutputStreamState& ost, const AVPacket* pkt) {
  size_t size = 0;
  const uint8_t* stats = av_packet_get_side_data(pkt, AV_PKT_DATA_QUALITY_STATS, &size);
  if (!stats || size < 8) return;
  // A signed lambda: encoders write -1 * FF_QP2LAMBDA when they have no quantiser to tell.
  const auto lambda = static_cast<int32_t>(static_cast<uint32_t>(ReadLittleEndian(stats, 4)));
  ost.quality = static_cast<float>(lambda) / FF_QP2LAMBDA;
  ost.picture.lastPictureType = stats[4];
  const int errors = std::min<int>(stats[5], 3);
  for (int i = 0; i < errors && size >= 8 + 8 * static_cast<size_t>(i + 1); ++i) {
    ost.lastError[i] = ReadLittleEndian(stats + 8 + 8 * i, 8);
    ost.psnrError[i] += ost.lastError[i];
  }
}

}  // namespace

int TCustomTranscodeJob::EncodeFrame(TOutputStreamState& ost, const AVFrame* frame) {
  AVCodecContext* enc = ost.out->enc.get();
  const bool video = ost.out->type == AVMEDIA_TYPE_VIDEO;
  const char* failure = video ? "Video encoding failed" : "Audio encoding failed";
  int bytes = 0;
  if (TExternalAudioEncoder* external = ost.out->external.get()) {
    std::vector<AVPacketPtr> packets;
    if (external->Encode(frame, packets) < 0) throw EngineException(failure);
    for (AVPacketPtr& pkt : packets) bytes += DeliverPacket(ost, pkt.get());
    return bytes;
  }
  const int sent = avcodec_send_frame(enc, frame);
  if (sent < 0 && sent != AVERROR_EOF) throw EngineException(failure);
  AVPacket* pkt = ost.packet.get();
  while (true) {
    const int received = avcodec_receive_packet(enc, pkt);
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) break;
    if (received < 0) throw EngineException(failure);
    bytes += DeliverPacket(ost, pkt);
  }
  return bytes;
}

// Counts, logs and writes one packet timed in the encoder's time base; gives its size.
int TCustomTranscodeJob::DeliverPacket(TOutputStreamState& ost, AVPacket* pkt) {
  AVCodecContext* enc = ost.out->enc.get();
  const int size = pkt->size;
  if (ost.out->type == AVMEDIA_TYPE_VIDEO) {
    videoBytes_ += size;
    TakeQualityStats(ost, pkt);
    if (pkt->pts != AV_NOPTS_VALUE) {
      ost.picture.lastPacketPtsUs = av_rescale_q(pkt->pts, enc->time_base, AV_TIME_BASE_Q);
    }
  } else {
    audioBytes_ += size;
  }
  if (ost.twoPassLog && enc->stats_out && *enc->stats_out) {
    std::fputs(enc->stats_out, ost.twoPassLog.get());
  }
  pkt->stream_index = ost.st->index;
  av_packet_rescale_ts(pkt, enc->time_base, ost.st->time_base);
  WritePacket(ost, pkt);
  av_packet_unref(pkt);
  return size;
}

void TCustomTranscodeJob::FlushEncoder(TOutputStreamState& ost) {
  if (ost.out->type == AVMEDIA_TYPE_AUDIO) {
    FlushResampler(ost);
    SendAudioTail(ost);
  }
  if (ost.out->type == AVMEDIA_TYPE_SUBTITLE) return;
  EncodeFrame(ost, nullptr);
}

}  // namespace marten
