// Shared pieces of the player tests: generated media with the frame number burnt in as eight
// luma bars, a recorder of the player's events, and waits that serve main-thread calls.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "player/DEDadiru.h"
#include "player/MemoryDisplay.h"

namespace marten::test {

inline constexpr int kCounterWidth = 160;
inline constexpr int kCounterHeight = 120;
inline constexpr int kCounterRate = 25;

// ffmpeg input arguments for a picture whose eight 20-pixel columns show the bits of the frame
// number (bit 0 leftmost): luma 235 for a set bit, 16 for a clear one.
std::string CounterVideoSource(double seconds);
std::string ToneSource(double seconds);

// A 2 s file, 160x120 at 25 fps, every picture a key frame, with stereo sound.
std::string CounterMovie();
// The same without sound.
std::string CounterVideo();
// 1.5 s of stereo sound alone.
std::string ToneOnly();
// 4 s at 25 fps with a key frame every 50 pictures and B-frames: H.264 with stereo sound in MP4,
// and HEVC alone in Matroska.
std::string LongGopH264();
std::string LongGopHevc();
inline constexpr int kLongGop = 50;
// Pictures of a counter video of the given length with sound of another length.
std::string CounterWithSound(double videoSeconds, double soundSeconds);
// Picture 5 of the counter as a single PNG or JPEG file (ext "png" or "jpg").
std::string CounterStill(const std::string& ext);

// The frame number read back from a shown picture (-1 when the bars are unreadable).
int FrameNumber(const TShownPicture& picture);
int FrameNumber(const TBitmap24& bitmap);

// Waits up to timeout for done(), serving main-thread calls (player events arrive that way).
bool WaitFor(const std::function<bool()>& done,
             std::chrono::milliseconds timeout = std::chrono::seconds(30));
// Lets the player run for a while, serving main-thread calls; for checks that nothing happens.
void Idle(std::chrono::milliseconds time);

struct TRecordedEvent {
  enum TKind { kPosition, kState };
  TKind Kind = kPosition;
  int64_t Position = 0;
  TPlayState State = psPlay;
};

// Records OnPosition, OnState and OnFileOpen of a player, in arrival order.
class TPlayerRecorder {
 public:
  void Attach(TDEDadiru& player);
  // Runs after each recorded state, in the handler's thread; as a host reacts to a state.
  void SetStateAction(std::function<void(TPlayState)> action);

  std::vector<TRecordedEvent> Events() const;
  std::vector<TPlayState> States() const;
  std::vector<int64_t> Positions() const;
  int Count(TPlayState state) const;
  int64_t LastPosition() const;  // kNoTimestamp before the first
  int64_t Duration() const;      // from OnFileOpen
  int FrameWidth() const;
  int FrameHeight() const;

 private:
  mutable std::mutex mutex_;  // guards everything below
  std::function<void(TPlayState)> stateAction_;
  std::vector<TRecordedEvent> events_;
  int64_t duration_ = 0;
  int frameWidth_ = 0;
  int frameHeight_ = 0;
};

}  // namespace marten::test

namespace marten::test {

// The place of the white box the subtitle of SubtitledMovie() draws.
inline constexpr TRect kSubtitleBox{100, 80, 40, 20};

// CounterVideo() with one DVD (bitmap) subtitle: a white box from 0.4 s to 1.2 s.
std::string SubtitledMovie();

}  // namespace marten::test
