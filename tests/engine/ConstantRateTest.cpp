/*
 * Checks the counts ConstantRateFrames gives for one frame: held repeats of the previous picture
 * and own repeats of this one, from its start, duration and output position. For example, start 28
 * at position 25 holds three, and start 5 with duration 1 at position 8 gives none.
 */
#include <gtest/gtest.h>

#include "engine/ConstantRate.h"

namespace marten {
namespace {

TEST(ConstantRateFrames, EachFrameShowsThePictureOfItsTime) {
  const struct {
    const char* what;
    double start, duration;
    int64_t position, held, own;
  } cases[] = {
      {"in time", 0, 1, 0, 0, 1},
      {"twice the rate", 2, 2, 2, 0, 2},
      {"after a jump of three frames", 28, 1, 25, 3, 1},
      {"starting late in a frame: the frame keeps the one before", 3.9, 1, 3, 1, 1},
      {"half the rate: within a frame's time", 0.5, 0.5, 1, 0, 0},
      {"long past", 5, 1, 8, 0, 0},
      {"a millisecond duration a little long", 0, 1.004, 0, 0, 1},
  };
  for (const auto& c : cases) {
    const TConstantRateFrames f = ConstantRateFrames(c.start, c.duration, c.position);
    EXPECT_EQ(f.held, c.held) << c.what;
    EXPECT_EQ(f.own, c.own) << c.what;
  }
}

}  // namespace
}  // namespace marten
