// Lays one 24-bit picture over another with an opacity: the watermark step of conversions.
// A plain function without widgets; any thread.
#pragma once

#include "base/Bitmap24.h"

namespace marten {

// Blends src onto dst in place with its top-left corner at (x, y) of dst; either may be
// negative, and only the overlap is drawn. Per channel out = ((256 - alpha) * dst + alpha * src)
// div 256, so alpha 0 leaves dst and 255 still keeps 1/256 of it. alpha is clamped to 0..255.
void BlendBitmap(TBitmap24& dst, const TBitmap24& src, int x, int y, int alpha);

}  // namespace marten
