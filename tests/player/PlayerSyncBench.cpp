// Plays one file to its end with the in-memory display and prints how well pictures kept time
// with the sound; bench/player-sync.sh drives it.
// Usage: marten_player_bench <file>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "base/MainThreadQueue.h"
#include "codec/CodecUtils.h"
#include "player/DEDadiru.h"
#include "player/MemoryDisplay.h"

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t index = std::min(values.size() - 1, static_cast<size_t>(p * values.size()));
  return values[index];
}

}  // namespace

int main(int argc, char** argv) {
  using namespace marten;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <file>\n", argv[0]);
    return 2;
  }
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  RegisterMainThread();

  TDEDadiru player;
  if (!player.LoadLibraries("")) {
    std::fprintf(stderr, "%s\n", player.LastError().c_str());
    return 1;
  }
  TMemoryDisplay display({1280, 720});
  std::mutex mutex;  // guards the three below (event-loop thread and main thread)
  std::vector<double> offsetsMs;
  double firstPictureMs = -1;
  Clock::time_point opened;
  display.SetOnShow([&](const AVFrame& picture, const TRect&) {
    const int64_t audio = player.AudioClockUs();
    std::lock_guard lock(mutex);
    if (firstPictureMs < 0) {
      firstPictureMs = std::chrono::duration<double, std::milli>(Clock::now() - opened).count();
    }
    if (audio != kNoTimestamp) offsetsMs.push_back((picture.pts - audio) / 1000.0);
  });
  std::atomic<bool> ended{false};
  player.SetOnState([&](TDEDadiru*, TPlayState state) { ended = ended || state == psEnd; });

  const double cpuBefore = CpuSeconds();
  opened = Clock::now();
  if (!player.Open(argv[1], &display, false)) {
    std::fprintf(stderr, "%s\n", player.LastError().c_str());
    return 1;
  }
  if (!WaitServingMainThread([&] { return ended.load(); }, std::chrono::minutes(5))) {
    std::fprintf(stderr, "playback did not end\n");
    return 1;
  }
  const double wallSeconds = std::chrono::duration<double>(Clock::now() - opened).count();
  const double cpuSeconds = CpuSeconds() - cpuBefore;
  const int dropped = player.DroppedPictures();
  player.Stop(true);

  std::lock_guard lock(mutex);
  std::vector<double> absolute;
  for (double o : offsetsMs) absolute.push_back(std::fabs(o));
  std::printf("pictures shown: %zu; signed offset median ms: %.1f; played s: %.2f\n",
              offsetsMs.size(), Percentile(offsetsMs, 0.5), wallSeconds);
  std::printf(
      "av offset p95 ms: %.1f; median ms: %.1f; dropped: %d; first picture ms: %.0f; "
      "cpu s per s: %.3f\n",
      Percentile(absolute, 0.95), Percentile(absolute, 0.5), dropped, firstPictureMs,
      cpuSeconds / wallSeconds);
  return 0;
}
