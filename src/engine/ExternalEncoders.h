// Audio encoders that the codec libraries lack, behind the engine's encode step: the stream
// keeps a codec context for its parameters, and this object encodes. AMR-NB ("libopencore_amrnb",
// also called "libamr_nb") runs on libopencore-amrnb.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "codec/FFmpeg.h"

namespace marten {

class TExternalAudioEncoder {
 public:
  virtual ~TExternalAudioEncoder() = default;

  // What the encoder takes: codec id, sample format, sample rate and frame size.
  virtual AVCodecID CodecId() const = 0;
  virtual AVSampleFormat SampleFormat() const = 0;
  virtual int SampleRate() const = 0;

  // Opens with the context's bit rate; sets its frame size and bit rate. False when the
  // context's sample format, rate or channels do not suit the encoder.
  virtual bool Open(AVCodecContext* enc) = 0;

  // One whole frame in (null at the end), its packets (timed in 1/sample rate) appended.
  // Negative on failure.
  virtual int Encode(const AVFrame* frame, std::vector<AVPacketPtr>& packets) = 0;
};

// The encoder behind an audio codec name, or null when the libraries' own encoders serve it.
std::unique_ptr<TExternalAudioEncoder> MakeExternalAudioEncoder(const std::string& name);

}  // namespace marten
