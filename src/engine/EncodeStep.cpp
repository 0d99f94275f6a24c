// The job's side of the encode step: the bytes each kind of stream gave, and the flush at the
// end. The picture and sound paths feed it; TEncoder does the encoding.
#include "engine/JobState.h"
#include "engine/TranscodeJob.h"

namespace marten {

int TCustomTranscodeJob::EncodeFrame(TOutputStreamState& ost, const AVFrame* frame) {
  const int bytes = ost.encoder->Encode(frame);
  (ost.out->type == AVMEDIA_TYPE_VIDEO ? videoBytes_ : audioBytes_) += bytes;
  return bytes;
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
