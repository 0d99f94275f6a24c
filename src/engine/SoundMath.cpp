#include "engine/SoundMath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace marten {

TAudioBufferSizes AudioBufferSizes(int64_t inputBytes, const TAudioSide& decoder,
                                   const TAudioSide& encoder, int encoderFrameSize, int codedBits) {
  const int64_t inputSampleBytes = int64_t(decoder.bytesPerSample) * decoder.channels;
  int64_t n = inputSampleBytes > 0 ? (inputBytes + inputSampleBytes - 1) / inputSampleBytes : 0;
  if (decoder.sampleRate > 0) {
    n = (n * encoder.sampleRate + decoder.sampleRate) / decoder.sampleRate;
  }
  n = std::max<int64_t>(2 * n + 10000, encoderFrameSize);
  TAudioBufferSizes sizes;
  const int64_t outputSampleBytes = int64_t(encoder.bytesPerSample) * encoder.channels;
  sizes.workBytes = n * outputSampleBytes;
  sizes.outBytes = std::max(sizes.workBytes, encoderFrameSize * outputSampleBytes);
  if (codedBits > 8 * encoder.bytesPerSample && encoder.bytesPerSample > 0) {
    sizes.outBytes = sizes.outBytes * codedBits / (8 * encoder.bytesPerSample);
  }
  sizes.outBytes += 16384;
  return sizes;
}

namespace {

template <typename T, typename Wide>
void ScaleIntegers(uint8_t* plane, int64_t count, int volume, Wide offset) {
  T* s = reinterpret_cast<T*>(plane);
  constexpr Wide lo = std::numeric_limits<T>::min();
  constexpr Wide hi = std::numeric_limits<T>::max();
  for (int64_t i = 0; i < count; ++i) {
    const Wide centred = Wide(s[i]) - offset;
    const Wide v = ((centred * volume + 128) >> 8) + offset;
    s[i] = static_cast<T>(std::clamp(v, lo, hi));
  }
}

template <typename T>
void ScaleReals(uint8_t* plane, int64_t count, int volume) {
  T* s = reinterpret_cast<T*>(plane);
  const T factor = static_cast<T>(volume) / 256;
  for (int64_t i = 0; i < count; ++i) s[i] *= factor;
}

}  // namespace

void ApplyVolume(uint8_t* const* planes, int planeCount, int64_t samplesPerPlane,
                 AVSampleFormat format, int volume) {
  if (volume == 256) return;
  for (int p = 0; p < planeCount; ++p) {
    switch (av_get_packed_sample_fmt(format)) {
      case AV_SAMPLE_FMT_U8:
        ScaleIntegers<uint8_t, int32_t>(planes[p], samplesPerPlane, volume, 128);
        break;
      case AV_SAMPLE_FMT_S16:
        ScaleIntegers<int16_t, int32_t>(planes[p], samplesPerPlane, volume, 0);
        break;
      case AV_SAMPLE_FMT_S32:
        ScaleIntegers<int32_t, int64_t>(planes[p], samplesPerPlane, volume, 0);
        break;
      case AV_SAMPLE_FMT_S64:
        ScaleIntegers<int64_t, __int128>(planes[p], samplesPerPlane, volume, 0);
        break;
      case AV_SAMPLE_FMT_FLT:
        ScaleReals<float>(planes[p], samplesPerPlane, volume);
        break;
      case AV_SAMPLE_FMT_DBL:
        ScaleReals<double>(planes[p], samplesPerPlane, volume);
        break;
      default:
        return;
    }
  }
}

TAudioSyncStep AudioSyncStep(double deltaSamples, int decoderRate, int encoderRate, bool atStart,
                             double driftThreshold, int audioSync) {
  TAudioSyncStep step;
  if (std::fabs(deltaSamples) <= 50 || encoderRate <= 0) return step;
  if (atStart || std::fabs(deltaSamples) > driftThreshold * encoderRate) {
    const int64_t inputSamples =
        static_cast<int64_t>(deltaSamples * decoderRate / encoderRate);  // truncated
    if (inputSamples < 0) {
      step.action = asDrop;
      step.inputSamples = -inputSamples;
    } else if (inputSamples > 0) {
      step.action = asInsertSilence;
      step.inputSamples = inputSamples;
    }
    return step;
  }
  if (audioSync > 1) {
    step.action = asCompensate;
    step.compensation =
        static_cast<int>(std::clamp<double>(std::trunc(deltaSamples), -audioSync, audioSync));
  }
  return step;
}

}  // namespace marten
