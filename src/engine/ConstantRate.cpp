#include "engine/ConstantRate.h"

#include <algorithm>
#include <cmath>

namespace marten {
namespace {

// An output frame shows the last picture that starts before this part of the frame's span has
// passed: where the ffmpeg program shows pictures when it raises a rate.
constexpr double kFrameSample = 0.8;
// Durations read from millisecond timestamps are a little off: the next picture fills what a
// short one leaves, while a long one would take a frame from it.
constexpr double kDurationSlack = 0.05;
// A start exactly on a frame's sample point (24 to 30 per second has them) may come out of the
// time base conversion a hair early.
constexpr double kStartRounding = 1e-6;

}  // namespace

TConstantRateFrames ConstantRateFrames(double startFrames, double durationFrames,
                                       int64_t position) {
  const double end = startFrames + std::max(durationFrames - kDurationSlack, 0.0);
  // Frame k shows this picture from the first k with start < k + sample to the last with
  // k + sample <= end.
  const int64_t first = std::max(
      position, static_cast<int64_t>(std::floor(startFrames + kStartRounding - kFrameSample)) + 1);
  const int64_t afterLast = static_cast<int64_t>(std::floor(end - kFrameSample)) + 1;
  return {first - position, std::max<int64_t>(afterLast - first, 0)};
}

}  // namespace marten
