// The calculations of the sound path, as pure functions.
#pragma once

#include <cstdint>

#include "codec/FFmpeg.h"

namespace marten {

// Sizes of the sound path's work buffer (converted samples) and encoder output buffer for one
// call of `inputBytes` decoded bytes, 16384 bytes of safety included in the second.
struct TAudioBufferSizes {
  int64_t workBytes = 0;
  int64_t outBytes = 0;
  // Either size beyond what one buffer can hold.
  bool TooLarge() const { return workBytes > INT32_MAX || outBytes > INT32_MAX; }
};
struct TAudioSide {
  int bytesPerSample = 2;
  int channels = 2;
  int sampleRate = 44100;
};
TAudioBufferSizes AudioBufferSizes(int64_t inputBytes, const TAudioSide& decoder,
                                   const TAudioSide& encoder, int encoderFrameSize, int codedBits);

// Volume on the engine's scale (256 leaves the sound unchanged), in place: integer samples
// become (sample * volume + 128) >> 8 clipped to their range, floating ones are multiplied.
void ApplyVolume(uint8_t* const* planes, int planeCount, int64_t samplesPerPlane,
                 AVSampleFormat format, int volume);

// What audio synchronisation does with one call's samples.
enum TAudioSyncAction { asNone, asDrop, asInsertSilence, asCompensate };
struct TAudioSyncStep {
  TAudioSyncAction action = asNone;
  int64_t inputSamples = 0;  // samples per channel at the decoder's rate to drop or insert
  int compensation = 0;      // samples the resampler adds (or removes) over one second
};
// deltaSamples: how far the input is ahead of the output, in samples at the encoder's rate;
// driftThreshold in seconds; audioSync the "async" option.
TAudioSyncStep AudioSyncStep(double deltaSamples, int decoderRate, int encoderRate, bool atStart,
                             double driftThreshold, int audioSync);

}  // namespace marten
