// Television norms of the disc targets.
#pragma once

#include <cstdint>

namespace marten {

enum TTvNorm { tnUnknown = -1, tnPal, tnNtsc, tnFilm };

// The norm a frame rate in thousandths of a frame per second (rounded) stands for: 25000 PAL,
// 29970 and 23976 NTSC, anything else unknown.
TTvNorm NormOfFrameRate(int64_t milliFps);
// round(num * 1000 / den); 0 for a zero denominator.
int64_t MilliFrameRate(int num, int den);

}  // namespace marten
