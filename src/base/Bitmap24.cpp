#include "base/Bitmap24.h"

#include <algorithm>

namespace marten {

void TBitmap24::SetSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  pixels_.assign(static_cast<size_t>(RowBytes(width)) * static_cast<size_t>(height), 0);
}

void TBitmap24::Fill(uint8_t blue, uint8_t green, uint8_t red) {
  for (int y = 0; y < height_; ++y) {
    uint8_t* row = Scanline(y);
    for (int x = 0; x < width_; ++x) {
      row[3 * x] = blue;
      row[3 * x + 1] = green;
      row[3 * x + 2] = red;
    }
  }
}

}  // namespace marten
