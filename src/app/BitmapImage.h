// Copies between the core's 24-bit bitmap and Qt's QImage (both blue-green-red rows).
#pragma once

#include <QImage>

#include "base/Bitmap24.h"

namespace marten {

// A QImage of its own (Format_BGR888); empty for an empty bitmap.
QImage ImageOfBitmap(const TBitmap24& bitmap);
// Any image as a 24-bit bitmap; empty for a null image.
TBitmap24 BitmapOfImage(const QImage& image);

}  // namespace marten
