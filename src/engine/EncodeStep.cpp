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

// Quality and error sums the encoder attaches to a packet.
void TakeQualityStats(TOutputStreamState& ost, const AVPacket* pkt) {
  size_t size = 0;
  const uint8_t* stats = av_packet_get_side_data(pkt, AV_PKT_DATA_QUALITY_STATS, &size);
  if (!stats || size < 8) return;
  ost.quality = static_cast<float>(ReadLittleEndian(stats, 4)) / FF_QP2LAMBDA;
  const int errors = std::min<int>(stats[5], 3);
  for (int i = 0; i < errors && size >= 8 + 8 * static_cast<size_t>(i + 1); ++i) {
    ost.lastError[i] = ReadLittleEndian(stats + 8 + 8 * i, 8);
    ost.psnrError[i] += ost.lastError[i];
  }
}

}  // namespace

void TCustomTranscodeJob::EncodeFrame(TOutputStreamState& ost, const AVFrame* frame) {
  AVCodecContext* enc = ost.out->enc.get();
  const bool video = ost.out->type == AVMEDIA_TYPE_VIDEO;
  const char* failure = video ? "Video encoding failed" : "Audio encoding failed";
  const int sent = avcodec_send_frame(enc, frame);
  if (sent < 0 && sent != AVERROR_EOF) throw EngineException(failure);
  AVPacketPtr pkt = MakePacket();
  while (true) {
    const int received = avcodec_receive_packet(enc, pkt.get());
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) break;
    if (received < 0) throw EngineException(failure);
    (video ? videoBytes_ : audioBytes_) += pkt->size;
    if (video) TakeQualityStats(ost, pkt.get());
    if (ost.twoPassLog && enc->stats_out && *enc->stats_out) {
      std::fputs(enc->stats_out, ost.twoPassLog.get());
    }
    pkt->stream_index = ost.st->index;
    av_packet_rescale_ts(pkt.get(), enc->time_base, ost.st->time_base);
    WritePacket(ost, pkt.get());
    av_packet_unref(pkt.get());
  }
}

void TCustomTranscodeJob::FlushEncoder(TOutputStreamState& ost) {
  if (ost.out->type == AVMEDIA_TYPE_AUDIO) SendAudioTail(ost);
  EncodeFrame(ost, nullptr);
}

}  // namespace marten
