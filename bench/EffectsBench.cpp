// Times the picture effect routines on a 1920 x 1080 picture, as the conversion hook runs them
// on every frame: the colour effects and the exposure together. Prints the best of a few rounds
// in milliseconds per frame. The side of bench/effects.sh that is ours.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "editing/PictureEffects.h"

int main(int argc, char** argv) {
  using namespace marten;
  const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  // A busy picture, so that the table look-ups do not all hit the same few entries.
  TBitmap24 source(1920, 1080);
  unsigned noise = 12345;
  for (int y = 0; y < source.Height(); ++y) {
    uint8_t* p = source.Scanline(y);
    for (int x = 0; x < source.Width(); ++x, p += 3) {
      noise = noise * 1103515245u + 12345u;
      p[0] = static_cast<uint8_t>(x / 8 + (noise >> 28));
      p[1] = static_cast<uint8_t>(y / 5 + (noise >> 27));
      p[2] = static_cast<uint8_t>((x + y) / 12 + (noise >> 26));
    }
  }
  TBitmap24 frame = source;
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
      // A fresh copy each time would time the copy too; effects on effects are as costly.
      ApplyColorEffects(frame, 300 + i % 7, 30, 300);
      ApplyExposure(frame, 64);
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    best = std::min(best, ms / frames);
  }
  std::printf("%.3f\n", best);
  return frame.Bits()[0] == 0xFFu && frame.Bits()[1] == 0x01u ? 3 : 0;  // keeps the work
}
