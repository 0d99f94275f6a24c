// The sound path of an encoded audio output: resampling (rate or channels) or sample-format
// conversion, audio synchronisation (dropping, silence, drift compensation), and the queue that
// feeds encoders with a fixed frame size in whole frames.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "codec/CodecLogger.h"
#include "codec/CodecUtils.h"
#include "engine/JobState.h"
#include "engine/SoundMath.h"
#include "engine/TranscodeJob.h"

namespace marten {
namespace {

bool FixedFrameSize(const TOutputStream& out) {
  const AVCodecContext* enc = out.enc.get();
  if (out.external) return true;
  return enc->frame_size > 1 && !(enc->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
}

// A resampler (or, at equal rates and layouts, a plain converter) from the decoded samples to
// the encoder's.
SwrContextPtr MakeResampler(const AVFrame* in, const AVCodecContext* enc, bool resample,
                            bool compensates) {
  AVChannelLayoutOwner inLayout(in->ch_layout);
  AVChannelLayoutOwner outLayout(enc->ch_layout);
  SwrContext* swr = nullptr;
  const int r =
      swr_alloc_set_opts2(&swr, outLayout.get(), enc->sample_fmt, enc->sample_rate, inLayout.get(),
                          static_cast<AVSampleFormat>(in->format), in->sample_rate, 0, nullptr);
  SwrContextPtr owner(swr);
  if (r < 0) return nullptr;
  // The resampler's own mix puts a mono channel into both sides of stereo at -3 dB, so that a
  // centre speaker's share keeps its power; a mono recording should sound as loud as it was.
  if (inLayout.get()->nb_channels == 1 && outLayout.get()->nb_channels == 2) {
    const double both[] = {1.0, 1.0};
    if (swr_set_matrix(swr, both, 1) < 0) return nullptr;
  }
  // The resampler's own filter (32 taps, cut at 0.97 of the band), as the ffmpeg program uses
  // it: the old 16-tap filter cut at 0.8 dulled everything above about 17 kHz at 44.1 kHz.
  // Drift compensation needs the resampling filter from the start.
  if (resample && compensates) av_opt_set_int(swr, "flags", SWR_FLAG_RESAMPLE, 0);
  if (swr_init(swr) < 0) return nullptr;
  return owner;
}

// Plane pointers over a byte buffer grown to hold `samples` of a format.
std::vector<uint8_t*> PlanesOver(std::vector<uint8_t>& buffer, int channels, int samples,
                                 AVSampleFormat format) {
  const int bytes = av_samples_get_buffer_size(nullptr, channels, samples, format, 1);
  if (bytes < 0) throw EngineException("Out of memory in do_audio_out");
  if (buffer.size() < static_cast<size_t>(bytes)) buffer.resize(bytes);
  std::vector<uint8_t*> planes(std::max(channels, AV_NUM_DATA_POINTERS), nullptr);
  av_samples_fill_arrays(planes.data(), nullptr, buffer.data(), channels, samples, format, 1);
  return planes;
}

// A frame of the encoder's format for a number of samples, with its own buffers (the encoder may
// keep a reference to it).
AVFramePtr NewAudioFrame(const AVCodecContext* enc, int samples) {
  AVFramePtr frame = MakeFrame();
  if (!frame) throw EngineException("Out of memory in do_audio_out");
  frame->nb_samples = samples;
  frame->format = enc->sample_fmt;
  frame->sample_rate = enc->sample_rate;
  if (av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout) < 0 ||
      av_frame_get_buffer(frame.get(), 0) < 0) {
    throw EngineException("Out of memory in do_audio_out");
  }
  return frame;
}

// The time of the next frame in samples. Without audio sync the clock runs on from the samples
// written once it has started: restarting it from each source packet's rounded time would leave
// gaps of a few samples that strict muxers (DV) refuse. With audio sync the sync position already
// holds the samples written, dropped or added.
int64_t NextFramePts(int audioSync, int64_t syncPosition, int64_t nextPts) {
  if (audioSync == 0 && nextPts != INT64_MIN) return nextPts;
  return std::max(syncPosition, nextPts);
}

}  // namespace

void TCustomTranscodeJob::PrepareAudioOutput(TOutputStreamState& ost,
                                             const TInputStreamState& ist) {
  const AVCodecContext* enc = ost.out->enc.get();
  TSoundState& sound = ost.sound;
  sound.fifo.reset(av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, 1024));
  if (!sound.fifo) throw EngineException("av_fifo_alloc fail");
  sound.reformatPair = -6;
  sound.resample = enc->sample_rate != ist.st->codecpar->sample_rate || options_.audioSync > 1;
  ost.encodingNeeded = true;
}

void TCustomTranscodeJob::WriteAudioFrame(TOutputStreamState& ost, TInputStreamState& ist,
                                          const AVFrame* frame) {
  AVCodecContext* enc = ost.out->enc.get();
  TSoundState& sound = ost.sound;
  const TJobOptions& o = options_;
  const auto decoderFormat = static_cast<AVSampleFormat>(frame->format);
  const int decoderChannels = frame->ch_layout.nb_channels;
  const int encoderChannels = enc->ch_layout.nb_channels;
  const TAudioSide decoder{av_get_bytes_per_sample(decoderFormat), decoderChannels,
                           frame->sample_rate};
  const TAudioSide encoder{av_get_bytes_per_sample(enc->sample_fmt), encoderChannels,
                           enc->sample_rate};
  if (decoder.bytesPerSample <= 0 || decoderChannels <= 0 || frame->sample_rate <= 0) return;
  ++ost.frameNumber;

  int64_t samples = frame->nb_samples;
  TAudioBufferSizes sizes =
      AudioBufferSizes(samples * decoder.bytesPerSample * decoderChannels, decoder, encoder,
                       enc->frame_size, av_get_bits_per_sample(enc->codec_id));
  if (sizes.TooLarge()) throw EngineException("Buffer sizes too large in do_audio_out");

  if (encoderChannels != decoderChannels) sound.resample = true;
  if (sound.resample && !sound.resampler) {
    if (decoderFormat != AV_SAMPLE_FMT_S16 && o.verbosity > 0) {
      CodecLog(this, llVerbose, "Warning, using s16 intermediate sample format for resampling");
    }
    sound.resampler = MakeResampler(frame, enc, true, o.audioSync > 1);
    if (!sound.resampler) {
      throw EngineException(Format("Can not resample %d channels @ %d Hz to %d channels @ %d Hz",
                                   decoderChannels, frame->sample_rate, encoderChannels,
                                   enc->sample_rate));
    }
  }
  if (!sound.resample && decoderFormat != enc->sample_fmt) {
    const int pair = enc->sample_fmt + 5 * decoderFormat;
    if (pair != sound.reformatPair) {
      sound.converter = MakeResampler(frame, enc, false, false);
      if (!sound.converter) {
        throw EngineException(Format("Cannot convert %s sample format to %s sample format",
                                     av_get_sample_fmt_name(decoderFormat),
                                     av_get_sample_fmt_name(enc->sample_fmt)));
      }
      sound.reformatPair = pair;
    }
  }

  // The samples of this call, possibly shortened or led by silence.
  const int inputPlanes = av_sample_fmt_is_planar(decoderFormat) ? decoderChannels : 1;
  std::vector<uint8_t*> input(frame->extended_data, frame->extended_data + inputPlanes);
  const int fifoSamples = sound.fifo ? av_audio_fifo_size(sound.fifo.get()) : 0;
  const double syncSeconds = (ost.syncInput->timeUs - o.startTimeUs) / 1000000.0;
  if (o.audioSync != 0) {
    const double delta = syncSeconds * enc->sample_rate - ost.syncPosition - fifoSamples;
    const TAudioSyncStep step = AudioSyncStep(delta, frame->sample_rate, enc->sample_rate,
                                              ist.atStart, o.audioDriftThreshold, o.audioSync);
    if (step.action == asDrop) {
      const int64_t dropped = std::min(step.inputSamples, samples);
      const int64_t skip =
          dropped * decoder.bytesPerSample * (inputPlanes == 1 ? decoderChannels : 1);
      for (uint8_t*& plane : input) plane += skip;
      samples -= dropped;
      if (o.verbosity > 2) {
        CodecLogFmt(this, llVerbose, "discarding %d audio samples", static_cast<int>(-delta));
      }
      if (samples == 0) return;
      ist.atStart = false;
    } else if (step.action == asInsertSilence) {
      const int64_t total = samples + step.inputSamples;
      if (total > INT32_MAX) throw EngineException("Buffer sizes too large in do_audio_out");
      std::vector<uint8_t*> padded =
          PlanesOver(sound.padded, decoderChannels, static_cast<int>(total), decoderFormat);
      av_samples_set_silence(padded.data(), 0, static_cast<int>(step.inputSamples), decoderChannels,
                             decoderFormat);
      av_samples_copy(padded.data(), input.data(), static_cast<int>(step.inputSamples), 0,
                      static_cast<int>(samples), decoderChannels, decoderFormat);
      padded.resize(inputPlanes);
      input = std::move(padded);
      samples = total;
      ist.atStart = false;
      if (o.verbosity > 2) {
        CodecLogFmt(this, llVerbose, "adding %d audio samples of silence", static_cast<int>(delta));
      }
      sizes = AudioBufferSizes(samples * decoder.bytesPerSample * decoderChannels, decoder, encoder,
                               enc->frame_size, av_get_bits_per_sample(enc->codec_id));
    } else if (step.action == asCompensate) {
      if (!sound.resample || !sound.resampler) {
        throw EngineException("Assertion failure: audio drift compensation without resampling");
      }
      if (o.verbosity > 2) {
        CodecLogFmt(this, llVerbose, "compensating audio timestamp drift:%f compensation:%d in:%d",
                    delta, step.compensation, enc->sample_rate);
      }
      swr_set_compensation(sound.resampler.get(), step.compensation, enc->sample_rate);
    }
  } else {
    ost.syncPosition = std::llround(syncSeconds * enc->sample_rate) - fifoSamples;
  }

  SwrContext* swr = sound.resample ? sound.resampler.get() : sound.converter.get();
  if (!sound.resample && decoderFormat == enc->sample_fmt) swr = nullptr;
  if (!swr) {
    QueueSamples(ost, input.data(), static_cast<int>(samples));
    return;
  }
  const int capacity = static_cast<int>(
      std::max<int64_t>(sizes.workBytes / (encoder.bytesPerSample * encoderChannels),
                        swr_get_out_samples(swr, static_cast<int>(samples))));
  std::vector<uint8_t*> out = PlanesOver(sound.work, encoderChannels, capacity, enc->sample_fmt);
  const int converted =
      swr_convert(swr, out.data(), capacity, const_cast<const uint8_t**>(input.data()),
                  static_cast<int>(samples));
  if (converted < 0) {
    if (!sound.resample) {
      if (o.exitOnError) throw EngineException("av_audio_convert() failed");
      CodecLog(this, llError, "av_audio_convert() failed");
      return;
    }
    throw EngineException(Format("Can not resample %d channels @ %d Hz to %d channels @ %d Hz",
                                 decoderChannels, frame->sample_rate, encoderChannels,
                                 enc->sample_rate));
  }
  QueueSamples(ost, out.data(), converted);
}

// Samples in the encoder's format: queued for whole frames, or encoded at once by sample-based
// encoders.
void TCustomTranscodeJob::QueueSamples(TOutputStreamState& ost, uint8_t* const* planes,
                                       int samples) {
  if (samples <= 0) return;
  AVCodecContext* enc = ost.out->enc.get();
  TSoundState& sound = ost.sound;
  if (FixedFrameSize(*ost.out)) {
    if (av_audio_fifo_write(sound.fifo.get(),
                            reinterpret_cast<void**>(const_cast<uint8_t**>(planes)),
                            samples) < samples) {
      throw EngineException("av_fifo_realloc2() failed");
    }
    while (av_audio_fifo_size(sound.fifo.get()) >= enc->frame_size) {
      SendFifoFrame(ost, enc->frame_size, enc->frame_size);
    }
    return;
  }
  AVFramePtr out = NewAudioFrame(enc, samples);
  av_samples_copy(out->extended_data, planes, 0, 0, samples, enc->ch_layout.nb_channels,
                  enc->sample_fmt);
  out->pts = NextFramePts(options_.audioSync, ost.syncPosition, sound.nextPts);
  ost.syncPosition = sound.nextPts = out->pts + samples;
  EncodeFrame(ost, out.get());
}

// Reads `samples` from the queue into a frame of `frameSize` samples (the rest silent) and
// encodes it.
void TCustomTranscodeJob::SendFifoFrame(TOutputStreamState& ost, int samples, int frameSize) {
  AVCodecContext* enc = ost.out->enc.get();
  AVFramePtr out = NewAudioFrame(enc, frameSize);
  av_audio_fifo_read(ost.sound.fifo.get(), reinterpret_cast<void**>(out->extended_data), samples);
  if (samples < frameSize) {
    av_samples_set_silence(out->extended_data, samples, frameSize - samples,
                           enc->ch_layout.nb_channels, enc->sample_fmt);
  }
  out->pts = NextFramePts(options_.audioSync, ost.syncPosition, ost.sound.nextPts);
  ost.syncPosition = ost.sound.nextPts = out->pts + frameSize;
  EncodeFrame(ost, out.get());
}

// The samples the resampler still holds, at the end of the input.
void TCustomTranscodeJob::FlushResampler(TOutputStreamState& ost) {
  TSoundState& sound = ost.sound;
  if (!sound.resampler) return;
  const AVCodecContext* enc = ost.out->enc.get();
  const int capacity = 4096;
  std::vector<uint8_t*> out =
      PlanesOver(sound.work, enc->ch_layout.nb_channels, capacity, enc->sample_fmt);
  int converted = 0;
  while ((converted = swr_convert(sound.resampler.get(), out.data(), capacity, nullptr, 0)) > 0) {
    QueueSamples(ost, out.data(), converted);
  }
}

void TCustomTranscodeJob::SendAudioTail(TOutputStreamState& ost) {
  if (!ost.sound.fifo) return;
  const int left = av_audio_fifo_size(ost.sound.fifo.get());
  if (left <= 0) return;
  const AVCodecContext* enc = ost.out->enc.get();
  // Encoders that take a short last frame get one; the others a frame padded with silence.
  const bool shortLast = enc->codec && (enc->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
  SendFifoFrame(ost, left, shortLast ? left : enc->frame_size);
}

}  // namespace marten
