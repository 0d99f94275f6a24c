// Accurate starts: an input opened with a start time is sought to the key frame before it, and
// what is decoded between that key frame and the start only leads up to it. These functions
// decide, per decoded frame, what of it lies at or after the start.
#pragma once

#include <cstdint>

#include "codec/FFmpeg.h"

namespace marten {

// Decoded times may fall this much before the start through rounding and still count as at it.
inline constexpr int64_t kSeekToleranceUs = 1000;

// A picture (or subtitle) that starts before the start is dropped.
bool StartsBeforeSeekTarget(int64_t timeUs, int64_t targetUs);

// Samples of a sound frame starting at timeUs that lie before the start (0 to all of them).
int64_t SamplesBeforeSeekTarget(int64_t timeUs, int sampleRate, int samples, int64_t targetUs);

// Drops the first samples of a decoded sound frame in place (its plane pointers move on; the
// buffers stay the frame's; its times are the caller's to move). False when the frame cannot be cut
// (then it is left as it was).
bool CutLeadingSamples(AVFrame* frame, int samples);

}  // namespace marten
