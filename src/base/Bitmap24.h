// A 24-bit blue-green-red bitmap, top row first, rows padded to 4 bytes. Shared by the engine's
// preview and hooks, the probe, the player, snapshots and the editing tools. Qt code wraps
// Bits() in a QImage (Format_BGR888, stride Stride()) without copying.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace marten {

class TBitmap24 {
 public:
  TBitmap24() = default;
  TBitmap24(int width, int height) { SetSize(width, height); }

  static int RowBytes(int width) { return (width * 3 + 3) & ~3; }

  // Keeps the pixels when the size is unchanged; otherwise the content is zero-filled.
  void SetSize(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Stride() const { return RowBytes(width_); }
  bool Empty() const { return width_ <= 0 || height_ <= 0; }

  uint8_t* Bits() { return pixels_.data(); }
  const uint8_t* Bits() const { return pixels_.data(); }
  uint8_t* Scanline(int y) { return pixels_.data() + static_cast<size_t>(y) * Stride(); }
  const uint8_t* Scanline(int y) const {
    return pixels_.data() + static_cast<size_t>(y) * Stride();
  }
  size_t SizeInBytes() const { return pixels_.size(); }

  void Fill(uint8_t blue, uint8_t green, uint8_t red);

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> pixels_;
};

}  // namespace marten
