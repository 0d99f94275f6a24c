#include "app/BitmapImage.h"

#include <cstring>

namespace marten {

QImage ImageOfBitmap(const TBitmap24& bitmap) {
  if (bitmap.Empty()) return {};
  return QImage(bitmap.Bits(), bitmap.Width(), bitmap.Height(), bitmap.Stride(),
                QImage::Format_BGR888)
      .copy();
}

TBitmap24 BitmapOfImage(const QImage& image) {
  TBitmap24 bitmap;
  if (image.isNull()) return bitmap;
  const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
  bitmap.SetSize(bgr.width(), bgr.height());
  const auto rowBytes = static_cast<size_t>(bgr.width()) * 3;
  for (int y = 0; y < bgr.height(); ++y)
    std::memcpy(bitmap.Scanline(y), bgr.constScanLine(y), rowBytes);
  return bitmap;
}

}  // namespace marten
