/*
 * Computes display geometry as pure functions with no state of their own. The sample ring holds
 * kSampleRingSize interleaved int16 samples, and every index into it wraps through RingIndex. For
 * the waveform, WaveformDelay gives how far back to look, WaveformStart turns that into a ring
 * index near a zero crossing, and WaveformLines and WaveformSeparators build the rectangles to
 * draw from that index.
 */
#include "player/PictureLayout.h"

#include <cmath>

namespace marten {
namespace {

// C++ % keeps the sign of the dividend, so negative indices are shifted up: -3 gives -3, then
// 131069.
int RingIndex(int index) {
  index %= kSampleRingSize;
  return index < 0 ? index + kSampleRingSize : index;
}

// Rounds to the nearest integer, then clears the low bit: 301.4 becomes 301, then 300.
int RoundEven(double value) {
  return static_cast<int>(std::nearbyint(value)) & ~1;
}

}  // namespace

TSize DisplaySize(int screenWidth, int screenHeight, bool hasVideo, int videoWidth,
                  int videoHeight) {
  // A positive screen width returns the screen size as given; the height is not checked.
  if (screenWidth > 0) return {screenWidth, screenHeight};
  // Odd video sizes are rounded down to even: 1281 x 721 becomes 1280 x 720.
  if (hasVideo && videoWidth > 0 && videoHeight > 0) return {videoWidth & ~1, videoHeight & ~1};
  return {640, 480};
}

double PictureAspect(float aspectRatio, TSize display, AVRational sampleAspect, int width,
                     int height) {
  const bool displayKnown = display.Width > 0 && display.Height > 0;
  // A negative ratio with an unknown display falls through to the picture's own shape.
  if (aspectRatio < 0 && displayKnown) {
    return static_cast<double>(display.Width) / display.Height;
  }
  if (aspectRatio > 0) return aspectRatio;
  // With sample aspect 64:45 and a 720 x 576 picture: 1.4222 * 720 / 576 = 1.778. A height of zero
  // gives 1.0.
  const double pixelAspect = av_q2d(sampleAspect) > 0 ? av_q2d(sampleAspect) : 1.0;
  return height > 0 ? pixelAspect * width / height : 1.0;
}

TRect PlacePicture(double aspect, TSize display, int left, int top) {
  int height = display.Height;
  // Fits the height first and narrows only if the picture is too wide. With aspect 1.778 and an
  // 800 x 600 display: 1066 > 800, so width 800, height 450, rect (0, 75, 800, 450).
  int width = RoundEven(height * aspect);
  if (width > display.Width) {
    width = display.Width;
    height = RoundEven(width / aspect);
  }
  return {left + (display.Width - width) / 2, top + (display.Height - height) / 2, width, height};
}

int WaveformDelay(int unplayedBytes, int channels, double secondsSinceCallback, int sampleRate,
                  int width) {
  // Converts unplayed bytes to frames at 2 bytes per sample, removes what has played since the
  // callback, adds two widths, and keeps at least one width. With 8192 bytes, 2 channels, 0.01 s
  // at 44100 and width 400: 2048 - 441 + 800 = 2407.
  int delay = unplayedBytes / (2 * channels);
  delay -= static_cast<int>(secondsSinceCallback * sampleRate);
  delay += 2 * width;
  return delay < width ? width : delay;
}

int WaveformStart(const int16_t* ring, int writeIndex, int channels, int delay) {
  const int from = RingIndex(writeIndex - delay * channels);
  int start = from;
  int best = INT32_MIN;
  // Steps back by whole frames over 1000 sample positions, which is 500 candidates with 2
  // channels. A candidate qualifies when the samples 4 and 5 frames later differ in sign (XOR
  // negative). The largest drop from the candidate to 9 frames later wins, and the strict < keeps
  // the nearest on ties. With no crossing the start stays at from.
  for (int i = 0; i < 1000; i += channels) {
    const int index = RingIndex(from - i);
    const int a = ring[index];
    const int p = ring[RingIndex(index + 4 * channels)];
    const int q = ring[RingIndex(index + 5 * channels)];
    const int d = ring[RingIndex(index + 9 * channels)];
    const int score = a - d;
    if (best < score && (p ^ q) < 0) {
      best = score;
      start = index;
    }
  }
  return start;
}

std::vector<TRect> WaveformLines(const int16_t* ring, int start, int channels, TSize display,
                                 int top) {
  std::vector<TRect> lines;
  if (channels <= 0) return lines;
  // Each channel gets an equal band, and samples are scaled to 9/20 of it. With band 200, scale is
  // 90, and a sample of -16384 gives -45: a line from centre-45, 45 pixels tall.
  const int band = display.Height / channels;
  const int scale = band * 9 / 20;
  lines.reserve(static_cast<size_t>(display.Width) * channels);
  for (int k = 0; k < channels; ++k) {
    const int centre = top + k * band + band / 2;
    for (int x = 0; x < display.Width; ++x) {
      // Column x reads channel k of frame x from the interleaved ring, wrapping past the end.
      const int v = (ring[RingIndex(start + k + x * channels)] * scale) >> 15;
      if (v < 0)
        lines.push_back({x, centre + v, 1, -v});
      else
        lines.push_back({x, centre, 1, v});
    }
  }
  return lines;
}

std::vector<TRect> WaveformSeparators(int channels, TSize display, int top) {
  std::vector<TRect> lines;
  if (channels <= 0) return lines;
  const int band = display.Height / channels;
  // Separators lie at multiples of the band: 2 channels at height 400 give one line at top+200.
  for (int k = 1; k < channels; ++k) lines.push_back({0, top + k * band, display.Width, 1});
  return lines;
}

}  // namespace marten
