// Audio output: SDL's audio thread pulls signed 16-bit samples through the callback; the audio
// side never blocks and plays silence when nothing is decoded.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "codec/CodecLogger.h"
#include "player/Playback.h"

namespace marten {
namespace {

static_assert(kMaxAudioVolume == SDL_MIX_MAXVOLUME);

constexpr int kSilenceBytes = 1024;
constexpr uint8_t kSilence[kSilenceBytes] = {};

}  // namespace

bool TPlayback::OpenAudioOutput(int channels, int sampleRate) {
  SDL_AudioSpec wanted{};
  SDL_AudioSpec obtained{};
  wanted.freq = sampleRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = static_cast<Uint8>(channels);
  wanted.samples = 1024;
  wanted.userdata = this;
  // SDL's audio thread.
  wanted.callback = [](void* self, Uint8* stream, int length) {
    static_cast<TPlayback*>(self)->AudioCallback(stream, length);
  };
  audioDevice_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (!audioDevice_) {
    CodecLog(this, llError, std::string("SDL_OpenAudio() failed: ") + SDL_GetError());
    return false;
  }
  audioChannels_ = channels;
  audioRate_ = sampleRate;
  // The device plays a buffer while the next one is filled.
  audioDeviceDelay_ = static_cast<double>(obtained.samples) / obtained.freq;
  audioFrame_ = MakeFrame();
  audioPacket_ = MakePacket();
  sampleRing_.assign(kSampleRingSize, 0);
  return true;
}

double TPlayback::AudioClockSeconds() const {
  std::lock_guard lock(audioClockMutex_);
  return AudioClockAt(audioClockState_, NowSeconds());
}

double TPlayback::WhenWaitingSoundReaches(double now, double pts) const {
  std::lock_guard lock(audioClockMutex_);
  return marten::WhenWaitingSoundReaches(audioClockState_, now, pts);
}

int64_t TPlayback::AudioClockUs() const {
  if (!HasAudio()) return kNoTimestamp;
  return std::llrint(AudioClockSeconds() * 1000000) - startTime_;
}

bool TPlayback::SoundPlayedOut(double now) const {
  if (audioEndedSerial_ != audioQueue_.Serial()) return false;
  std::lock_guard lock(audioClockMutex_);
  return !audioClockState_.Valid || now >= AudioHeardUntil(audioClockState_);
}

void TPlayback::AudioCallback(uint8_t* stream, int length) {
  const double now = NowSeconds();
  callbackTime_ = now;
  std::memset(stream, 0, static_cast<size_t>(length));
  const bool mute = shared_.Mute;
  const int volume = std::clamp(shared_.AudioVolume.load(), 0, kMaxAudioVolume);
  const double bytesPerSecond = 2.0 * audioChannels_ * audioRate_;
  // Sound of the position before a seek is not played to its end.
  if (audioSerial_ != audioQueue_.Serial()) audioIndex_ = audioSize_;
  int written = 0;
  int firstOffset = -1;  // where this callback's sound starts in its buffer
  double firstPts = 0;
  double endPts = 0;
  while (length > 0) {
    if (audioIndex_ >= audioSize_) {
      if (audioQueue_.Aborted()) break;
      const int size = DecodeAudioChunk();
      audioIsSilence_ = size < 0;
      if (audioIsSilence_) {
        audioData_ = kSilence;
        audioSize_ = kSilenceBytes;
      } else {
        audioData_ = audioBuffer_.data();
        audioSize_ = size;
        if (waveform_) FeedSampleRing();
      }
      audioIndex_ = 0;
    }
    const int n = std::min(length, audioSize_ - audioIndex_);
    if (!audioIsSilence_) {
      const double at = audioRunningClock_ - (audioSize_ - audioIndex_) / bytesPerSecond;
      if (firstOffset < 0) {
        firstOffset = written;
        firstPts = at;
      }
      endPts = at + n / bytesPerSecond;
    }
    if (!mute) {
      SDL_MixAudioFormat(stream, audioData_ + audioIndex_, AUDIO_S16SYS, static_cast<Uint32>(n),
                         volume);
    }
    length -= n;
    stream += n;
    audioIndex_ += n;
    written += n;
  }
  unplayedBytes_ = audioIsSilence_ ? 0 : audioSize_ - audioIndex_;
  if (firstOffset >= 0) {
    std::lock_guard lock(audioClockMutex_);
    audioClockState_ = AfterAudioCallback(audioClockState_, now, audioDeviceDelay_,
                                          firstOffset / bytesPerSecond, firstPts, endPts);
  }
}

void TPlayback::FeedSampleRing() {
  const auto* samples = reinterpret_cast<const int16_t*>(audioBuffer_.data());
  int count = audioSize_ / 2;
  std::lock_guard lock(ringMutex_);
  while (count > 0) {
    const int n = std::min(count, kSampleRingSize - ringWrite_);
    std::memcpy(sampleRing_.data() + ringWrite_, samples, static_cast<size_t>(n) * 2);
    samples += n;
    count -= n;
    ringWrite_ = (ringWrite_ + n) % kSampleRingSize;
  }
}

// Audio thread: the next chunk of converted samples into audioBuffer_; its size in bytes, or -1
// when nothing can be decoded now.
int TPlayback::DecodeAudioChunk() {
  AVCodecContext* decoder = audioDecoder_.get();
  const double timeBase = av_q2d(decoder->pkt_timebase);
  const double bytesPerSecond = 2.0 * audioChannels_ * audioRate_;
  for (;;) {
    const int rc = avcodec_receive_frame(decoder, audioFrame_.get());
    if (rc >= 0) {
      if (audioSerial_ != audioQueue_.Serial()) {  // decoded from before a seek
        av_frame_unref(audioFrame_.get());
        continue;
      }
      if (audioFrame_->pts != AV_NOPTS_VALUE) audioRunningClock_ = audioFrame_->pts * timeBase;
      const double startPts = audioRunningClock_;
      int size = ConvertAudioFrame(*audioFrame_);
      av_frame_unref(audioFrame_.get());
      if (size <= 0) continue;
      audioRunningClock_ += size / bytesPerSecond;
      size = TrimBeforeSeekTarget(size, startPts);
      if (size <= 0) continue;
      return size;
    }
    if (rc == AVERROR_EOF) {
      if (audioSerial_ == audioQueue_.Serial()) audioEndedSerial_ = audioSerial_;
    } else if (rc != AVERROR(EAGAIN)) {
      CodecLog(this, llInfo, "avcodec_decode_audio2() failed");
    }
    if (paused_ || audioQueue_.Aborted()) return -1;
    bool isFlush = false;
    if (audioQueue_.Get(*audioPacket_, isFlush, false, &audioSerial_) <= 0) return -1;
    if (isFlush) {
      avcodec_flush_buffers(decoder);
      audioPlayFrom_ = playFrom_;
      continue;
    }
    const bool endOfInput = !audioPacket_->data && audioPacket_->size == 0;
    if (audioPacket_->pts != AV_NOPTS_VALUE) audioRunningClock_ = audioPacket_->pts * timeBase;
    const int sent = avcodec_send_packet(decoder, endOfInput ? nullptr : audioPacket_.get());
    av_packet_unref(audioPacket_.get());
    if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_EOF) {
      CodecLog(this, llInfo, "avcodec_decode_audio2() failed");
    }
  }
}

// After an exact seek, drops the sound before the target from a chunk that starts at startPts;
// the bytes left.
int TPlayback::TrimBeforeSeekTarget(int size, double startPts) {
  if (!(audioPlayFrom_ > startPts)) {
    audioPlayFrom_ = -HUGE_VAL;
    return size;
  }
  const int frameBytes = 2 * audioChannels_;
  const int64_t skip = std::llrint((audioPlayFrom_ - startPts) * audioRate_) * frameBytes;
  if (skip >= size) return 0;
  audioPlayFrom_ = -HUGE_VAL;
  const int kept = size - static_cast<int>(skip);
  std::memmove(audioBuffer_.data(), audioBuffer_.data() + skip, static_cast<size_t>(kept));
  return kept;
}

// Converts one decoded frame to interleaved signed 16-bit at the output's rate and channel count;
// the byte count, or -1 when the frame is dropped.
int TPlayback::ConvertAudioFrame(const AVFrame& frame) {
  AVChannelLayoutOwner inLayout(frame.ch_layout);
  const auto format = static_cast<AVSampleFormat>(frame.format);
  if (!resampler_ || format != resamplerFormat_ || frame.sample_rate != resamplerRate_ ||
      inLayout != resamplerLayout_) {
    AVChannelLayoutOwner outLayout(audioChannels_);
    SwrContext* swr = nullptr;
    const int made = swr_alloc_set_opts2(&swr, outLayout.get(), AV_SAMPLE_FMT_S16, audioRate_,
                                         inLayout.get(), format, frame.sample_rate, 0, nullptr);
    resampler_.reset(swr);
    if (made < 0 || swr_init(swr) < 0) {
      resampler_.reset();
      CodecLogFmt(this, llError, "Cannot convert %s sample format to %s sample format",
                  av_get_sample_fmt_name(format), av_get_sample_fmt_name(AV_SAMPLE_FMT_S16));
      return -1;
    }
    resamplerFormat_ = format;
    resamplerRate_ = frame.sample_rate;
    resamplerLayout_ = inLayout;
  }
  const int capacity = swr_get_out_samples(resampler_.get(), frame.nb_samples);
  audioBuffer_.resize(static_cast<size_t>(std::max(capacity, 0)) * 2 * audioChannels_);
  uint8_t* out[1] = {audioBuffer_.data()};
  const int got = swr_convert(resampler_.get(), out, capacity,
                              const_cast<const uint8_t**>(frame.extended_data), frame.nb_samples);
  if (got < 0) {
    CodecLog(this, llError, "av_audio_convert() failed");
    return -1;
  }
  return got * 2 * audioChannels_;
}

}  // namespace marten
