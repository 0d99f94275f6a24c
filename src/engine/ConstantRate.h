// Which output frames a picture fills at a constant output rate.
#pragma once

#include <cstdint>

namespace marten {

// Output frames are counted from the position of the next one to write. Each output frame shows
// the picture that is on the screen at its time, so the frames before a picture's time keep the
// picture before it, and a picture whose time falls between two frames' times is not written.
struct TConstantRateFrames {
  int64_t held = 0;  // frames that keep showing the picture before this one
  int64_t own = 0;   // frames of this picture; 0 drops it
};

// startFrames and durationFrames: the picture's time and duration in output frames.
// position: the next output frame.
TConstantRateFrames ConstantRateFrames(double startFrames, double durationFrames, int64_t position);

}  // namespace marten
