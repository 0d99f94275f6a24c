// Encoder names the profiles use that this FFmpeg build lacks (or has only as experimental),
// and the encoder used instead.
#pragma once

#include <string>

namespace marten {

// The substitute for a codec name, or the name itself when it needs none.
std::string SubstituteEncoderName(const std::string& name);

}  // namespace marten
