// Plays one file to its end into the application's player view (370 x 240, as in the preview
// pane) and prints how well the painted pictures kept time with the sound, measured when the GUI
// thread paints them, with the GUI thread's longest stall; bench/app-player-sync.sh drives it.
// Usage: marten-bench-player-view <file>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "LoopStall.h"
#include "app/MainThreadPump.h"
#include "app/PlayerAdapter.h"
#include "app/PlayerView.h"
#include "player/DEDadiru.h"

namespace marten {
namespace {

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t index = std::min(values.size() - 1, static_cast<size_t>(p * values.size()));
  return values[index];
}

// Records, for each new picture it paints, the picture's time against the sound being heard.
// GUI thread only.
class TMeasuredView : public TPlayerView {
 public:
  explicit TMeasuredView(const TDEDadiru& player) : player_(player) {}

  std::vector<double> OffsetsMs;
  double FirstPictureMs = -1;
  QElapsedTimer SinceOpen;

 protected:
  void paintEvent(QPaintEvent* event) override {
    TPlayerView::paintEvent(event);
    if (PaintedSerial() == counted_) return;
    counted_ = PaintedSerial();
    int64_t pts = -1;
    Display().ReadLatest([&](const TDisplayPicture& picture) { pts = picture.Pts; });
    if (FirstPictureMs < 0) FirstPictureMs = static_cast<double>(SinceOpen.nsecsElapsed()) / 1e6;
    const int64_t audio = player_.AudioClockUs();
    if (pts >= 0 && audio != kNoTimestamp) OffsetsMs.push_back((pts - audio) / 1000.0);
  }

 private:
  const TDEDadiru& player_;
  uint64_t counted_ = 0;
};

int Run(const char* file) {
  TDEDadiru player;
  if (!player.LoadLibraries("")) {
    std::fprintf(stderr, "%s\n", player.LastError().c_str());
    return 1;
  }
  TPlayerAdapter adapter(player);
  TMeasuredView view(player);
  view.resize(370, 240);
  view.show();
  QEventLoop loop;
  QObject::connect(&adapter, &TPlayerAdapter::stateChanged, [&](int state) {
    if (state == psEnd) loop.quit();
  });
  TLoopStallMeter stalls;
  stalls.Start();
  view.SinceOpen.start();
  if (!player.Open(file, &view.Display(), false)) {
    std::fprintf(stderr, "%s\n", player.LastError().c_str());
    return 1;
  }
  loop.exec();
  const double playedS = static_cast<double>(stalls.Stop()) / 1000.0;
  const int dropped = player.DroppedPictures();
  player.Stop(true);

  std::vector<double> absolute;
  for (double o : view.OffsetsMs) absolute.push_back(std::fabs(o));
  std::printf("pictures painted: %zu; signed offset median ms: %.1f; played s: %.2f\n",
              view.OffsetsMs.size(), Percentile(view.OffsetsMs, 0.5), playedS);
  std::printf(
      "av offset p95 ms: %.1f; median ms: %.1f; dropped: %d; first picture ms: %.0f; "
      "max stall ms: %lld\n",
      Percentile(absolute, 0.95), Percentile(absolute, 0.5), dropped, view.FirstPictureMs,
      static_cast<long long>(stalls.LongestGapMs()));
  return 0;
}

}  // namespace
}  // namespace marten

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <file>\n", argv[0]);
    return 2;
  }
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  marten::TMainThreadPump pump;
  return marten::Run(argv[1]);
}
