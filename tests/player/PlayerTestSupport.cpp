#include "player/PlayerTestSupport.h"

#include "codec/CodecUtils.h"
#include "codec/MainThreadQueue.h"
#include "support/TestMedia.h"

namespace marten::test {

std::string CounterVideoSource(double seconds) {
  return Format(
      "-f lavfi -i \"color=c=black:s=%dx%d:r=%d:d=%g,format=yuv420p,"
      "geq=lum='if(bitand(N\\,pow(2\\,floor(X/20)))\\,235\\,16)':cb=128:cr=128\"",
      kCounterWidth, kCounterHeight, kCounterRate, seconds);
}

std::string ToneSource(double seconds) {
  return Format("-f lavfi -i \"sine=f=440:r=44100:d=%g\"", seconds);
}

std::string CounterMovie() {
  return MakeMedia("player-counter.mp4", CounterVideoSource(2) + " " + ToneSource(2) +
                                             " -c:v mpeg4 -g 1 -q:v 3 -c:a aac -ac 2");
}

std::string CounterVideo() {
  return MakeMedia("player-counter-video.mkv", CounterVideoSource(2) + " -c:v mpeg4 -g 1 -q:v 3");
}

std::string ToneOnly() {
  return MakeMedia("player-tone.mka", ToneSource(1.5) + " -c:a mp2 -ac 2");
}

namespace {

int ReadBars(const std::function<int(int x, int y)>& luma, int width, int height) {
  if (width < kCounterWidth || height < kCounterHeight) return -1;
  int number = 0;
  for (int bit = 0; bit < 8; ++bit) {
    const int v = luma(bit * 20 + 10, kCounterHeight / 2);
    if (v > 170)
      number |= 1 << bit;
    else if (v > 80)
      return -1;
  }
  return number;
}

}  // namespace

int FrameNumber(const TShownPicture& picture) {
  if (picture.Luma.empty()) return -1;
  return ReadBars([&](int x, int y) { return picture.Luma[y * picture.Width + x]; }, picture.Width,
                  picture.Height);
}

int FrameNumber(const TBitmap24& bitmap) {
  return ReadBars([&](int x, int y) { return bitmap.Scanline(y)[3 * x + 1]; }, bitmap.Width(),
                  bitmap.Height());
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  return WaitServingMainThread(done, timeout);
}

void Idle(std::chrono::milliseconds time) {
  WaitServingMainThread([] { return false; }, time);
}

void TPlayerRecorder::Attach(TDEDadiru& player) {
  player.SetOnPosition([this](TDEDadiru*, int64_t pts) {
    std::lock_guard lock(mutex_);
    events_.push_back({TRecordedEvent::kPosition, pts, psPlay});
  });
  player.SetOnState([this](TDEDadiru*, TPlayState state) {
    std::lock_guard lock(mutex_);
    events_.push_back({TRecordedEvent::kState, 0, state});
  });
  player.SetOnFileOpen(
      [this](TDEDadiru*, int64_t duration, int32_t width, int32_t height, int32_t&, int32_t&) {
        std::lock_guard lock(mutex_);
        duration_ = duration;
        frameWidth_ = width;
        frameHeight_ = height;
      });
}

std::vector<TRecordedEvent> TPlayerRecorder::Events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<TPlayState> TPlayerRecorder::States() const {
  std::vector<TPlayState> states;
  for (const TRecordedEvent& e : Events()) {
    if (e.Kind == TRecordedEvent::kState) states.push_back(e.State);
  }
  return states;
}

std::vector<int64_t> TPlayerRecorder::Positions() const {
  std::vector<int64_t> positions;
  for (const TRecordedEvent& e : Events()) {
    if (e.Kind == TRecordedEvent::kPosition) positions.push_back(e.Position);
  }
  return positions;
}

int TPlayerRecorder::Count(TPlayState state) const {
  int n = 0;
  for (TPlayState s : States()) n += s == state;
  return n;
}

int64_t TPlayerRecorder::LastPosition() const {
  const std::vector<int64_t> positions = Positions();
  return positions.empty() ? kNoTimestamp : positions.back();
}

int64_t TPlayerRecorder::Duration() const {
  std::lock_guard lock(mutex_);
  return duration_;
}

int TPlayerRecorder::FrameWidth() const {
  std::lock_guard lock(mutex_);
  return frameWidth_;
}

int TPlayerRecorder::FrameHeight() const {
  std::lock_guard lock(mutex_);
  return frameHeight_;
}

}  // namespace marten::test
