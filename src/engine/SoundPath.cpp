// The sound path of an encoded audio output: decoded samples queued and handed to the encoder
// in the frame size it needs. Samples go to the encoder as decoded: resampling, format and
// channel conversion, sync and volume are refused at the job's start.
#include "codec/CodecUtils.h"
#include "engine/JobState.h"
#include "engine/TranscodeJob.h"

namespace marten {
namespace {

bool FixedFrameSize(const AVCodecContext* enc) {
  return enc->frame_size > 0 && !(enc->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
}

}  // namespace

void TCustomTranscodeJob::PrepareAudioOutput(TOutputStreamState& ost,
                                             const TInputStreamState& ist) {
  const AVCodecContext* enc = ost.out->enc.get();
  const AVCodecParameters* dec = ist.st->codecpar;
  if (dec->sample_rate != enc->sample_rate || dec->format != enc->sample_fmt ||
      dec->ch_layout.nb_channels != enc->ch_layout.nb_channels) {
    RefuseEncoding(ost, "resampling or sample format conversion");
  }
  if (options_.audioSync != 0) RefuseEncoding(ost, "audio synchronisation");
  if (options_.volume != 256) RefuseEncoding(ost, "a volume change");
}

void TCustomTranscodeJob::WriteAudioFrame(TOutputStreamState& ost, TInputStreamState& ist,
                                          const AVFrame* frame) {
  AVCodecContext* enc = ost.out->enc.get();
  if (ost.frameNumber == 0 && ost.audioSamplesSent == 0) {
    // The first samples start where the input stream is.
    const int64_t startUs = ist.timeUs - options_.startTimeUs;
    ost.audioSamplesSent = std::max<int64_t>(0, av_rescale(startUs, enc->sample_rate, 1000000));
  }
  ++ost.frameNumber;
  if (!FixedFrameSize(enc)) {
    AVFramePtr samples = MakeFrame();
    if (av_frame_ref(samples.get(), frame) < 0) throw EngineException("Not enough memory");
    samples->pts = ost.audioSamplesSent;
    ost.audioSamplesSent += frame->nb_samples;
    ost.syncPosition += frame->nb_samples;
    EncodeFrame(ost, samples.get());
    return;
  }
  if (!ost.audioFifo) {
    ost.audioFifo.reset(
        av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, enc->frame_size));
    if (!ost.audioFifo) throw EngineException("av_fifo_alloc fail");
  }
  if (av_audio_fifo_write(ost.audioFifo.get(), reinterpret_cast<void**>(frame->extended_data),
                          frame->nb_samples) < frame->nb_samples) {
    throw EngineException("av_fifo_realloc2() failed");
  }
  while (av_audio_fifo_size(ost.audioFifo.get()) >= enc->frame_size) {
    SendFifoFrame(ost, enc->frame_size, enc->frame_size);
  }
}

// Reads `samples` from the FIFO into a frame of `frameSize` samples (the rest silent) and
// encodes it.
void TCustomTranscodeJob::SendFifoFrame(TOutputStreamState& ost, int samples, int frameSize) {
  AVCodecContext* enc = ost.out->enc.get();
  AVFramePtr out = MakeFrame();
  out->nb_samples = frameSize;
  out->format = enc->sample_fmt;
  out->sample_rate = enc->sample_rate;
  if (av_channel_layout_copy(&out->ch_layout, &enc->ch_layout) < 0 ||
      av_frame_get_buffer(out.get(), 0) < 0) {
    throw EngineException("Out of memory in do_audio_out");
  }
  av_audio_fifo_read(ost.audioFifo.get(), reinterpret_cast<void**>(out->extended_data), samples);
  if (samples < frameSize) {
    av_samples_set_silence(out->extended_data, samples, frameSize - samples,
                           enc->ch_layout.nb_channels, enc->sample_fmt);
  }
  out->pts = ost.audioSamplesSent;
  ost.audioSamplesSent += frameSize;
  ost.syncPosition += frameSize;
  EncodeFrame(ost, out.get());
}

void TCustomTranscodeJob::SendAudioTail(TOutputStreamState& ost) {
  if (!ost.audioFifo) return;
  const int left = av_audio_fifo_size(ost.audioFifo.get());
  if (left <= 0) return;
  const AVCodecContext* enc = ost.out->enc.get();
  // Encoders that take a short last frame get one; the others a frame padded with silence.
  const bool shortLast = enc->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
  SendFifoFrame(ost, left, shortLast ? left : enc->frame_size);
}

}  // namespace marten
