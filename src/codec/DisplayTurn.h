// The turn a stream's display matrix asks for (phone clips are stored lying and carry one).
#pragma once

struct AVStream;

namespace marten {

// The clockwise turn that shows a stream upright: 0, 90, 180 or 270 (0 without a matrix).
int UprightRotation(const AVStream* stream);

}  // namespace marten
