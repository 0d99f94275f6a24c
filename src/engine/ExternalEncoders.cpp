#include "engine/ExternalEncoders.h"

#include <cstring>

#include "codec/AmrNbEncoder.h"

namespace marten {
namespace {

class TAmrNbStreamEncoder : public TExternalAudioEncoder {
 public:
  AVCodecID CodecId() const override { return AV_CODEC_ID_AMR_NB; }
  AVSampleFormat SampleFormat() const override { return AV_SAMPLE_FMT_S16; }
  int SampleRate() const override { return TAmrNbEncoder::kSampleRate; }

  bool Open(AVCodecContext* enc) override {
    if (enc->sample_fmt != AV_SAMPLE_FMT_S16 || enc->sample_rate != TAmrNbEncoder::kSampleRate ||
        enc->ch_layout.nb_channels != 1) {
      return false;
    }
    if (!encoder_.Open(static_cast<int>(enc->bit_rate))) return false;
    enc->frame_size = TAmrNbEncoder::kFrameSamples;
    enc->bit_rate = encoder_.BitRate();
    return true;
  }

  int Encode(const AVFrame* frame, std::vector<AVPacketPtr>& packets) override {
    if (!frame) return 0;
    if (frame->nb_samples != TAmrNbEncoder::kFrameSamples) return AVERROR(EINVAL);
    const std::vector<uint8_t> bytes =
        encoder_.EncodeFrame(reinterpret_cast<const int16_t*>(frame->data[0]));
    if (bytes.empty()) return AVERROR_EXTERNAL;
    AVPacketPtr pkt = MakePacket();
    if (!pkt || av_new_packet(pkt.get(), static_cast<int>(bytes.size())) < 0) {
      return AVERROR(ENOMEM);
    }
    std::memcpy(pkt->data, bytes.data(), bytes.size());
    pkt->pts = pkt->dts = frame->pts;
    pkt->duration = TAmrNbEncoder::kFrameSamples;
    pkt->flags |= AV_PKT_FLAG_KEY;
    packets.push_back(std::move(pkt));
    return 0;
  }

 private:
  TAmrNbEncoder encoder_;
};

}  // namespace

std::unique_ptr<TExternalAudioEncoder> MakeExternalAudioEncoder(const std::string& name) {
  if (name == "libopencore_amrnb" || name == "libamr_nb") {
    return std::make_unique<TAmrNbStreamEncoder>();
  }
  return nullptr;
}

}  // namespace marten
