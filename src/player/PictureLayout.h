// Where the player draws: the display size, the picture's rectangle and the waveform lines.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/FFmpeg.h"
#include "player/PlayerTypes.h"

namespace marten {

inline constexpr int kSampleRingSize = 131072;

// The screen size when the host set one, else the video size made even, else 640 x 480.
TSize DisplaySize(int screenWidth, int screenHeight, bool hasVideo, int videoWidth,
                  int videoHeight);

// The aspect to lay a width x height picture out with. A positive aspectRatio wins; a negative
// one fills a known display; otherwise the picture's own shape (sample aspect when positive).
double PictureAspect(float aspectRatio, TSize display, AVRational sampleAspect, int width,
                     int height);

// The centred rectangle of the given aspect inside the display, with even sizes.
TRect PlacePicture(double aspect, TSize display, int left = 0, int top = 0);

// How many samples per channel behind the ring's write position the waveform starts.
int WaveformDelay(int unplayedBytes, int channels, double secondsSinceCallback, int sampleRate,
                  int width);

// The start index of the waveform: delay samples back from writeIndex, moved to the strongest
// zero crossing among the last 1000 sample positions.
int WaveformStart(const int16_t* ring, int writeIndex, int channels, int delay);

// One vertical line per column and channel around the channel band's centre.
std::vector<TRect> WaveformLines(const int16_t* ring, int start, int channels, TSize display,
                                 int top = 0);
// The horizontal lines between the channel bands.
std::vector<TRect> WaveformSeparators(int channels, TSize display, int top = 0);

}  // namespace marten
