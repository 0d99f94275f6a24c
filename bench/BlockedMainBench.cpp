// Converts one file with the converter component, its progress, preview pictures and log lines
// delivered in the main thread, while the main thread is either free or blocked for a while at a
// time (as a modal or slow window would block it): the program of bench/blocked-main.sh.
// Usage: marten-bench-blocked input output free|blocked [block-ms]. Prints the time from the start
// to the task's end in the worker (not to its late delivery) and the events delivered.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "base/MainThreadQueue.h"
#include "codec/CodecLogger.h"
#include "converter/MediaConverter.h"

namespace {

using Clock = std::chrono::steady_clock;

// Notes when the task ends, in the thread that ends it.
class TTimedConverter : public marten::TMediaConverter {
 public:
  ~TTimedConverter() override { Shutdown(); }
  std::atomic<Clock::time_point> endedAt{Clock::time_point::min()};

 protected:
  void DoTerminate(marten::TCustomTranscodeJob* job) override {
    endedAt = Clock::now();
    TMediaConverter::DoTerminate(job);
  }
};

}  // namespace

int main(int argc, char** argv) {
  using namespace marten;
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s input output free|blocked [block-ms]\n", argv[0]);
    return 2;
  }
  const bool blocked = std::string(argv[3]) == "blocked";
  const auto block = std::chrono::milliseconds(argc > 4 ? std::stoi(argv[4]) : 2000);
  RegisterMainThread();

  // Main thread: every handler below runs here.
  int progress = 0, pictures = 0, lines = 0;
  bool ended = false, failed = false;
  TCodecLogger& sink = TCodecLogger::Instance();
  sink.SetTriggerEventInMainThread(true);
  sink.SetLogLevel(llVerbose);
  sink.SetOnLog([&](const void*, uint32_t, TLogLevel, const std::string&) { ++lines; });

  TTimedConverter converter;
  if (!converter.LoadLibraries("")) {
    std::fprintf(stderr, "%s\n", converter.LastError().c_str());
    return 1;
  }
  converter.SetTriggerEventInMainThread(true);
  converter.SetProgressInterval(100);
  converter.SetPreviewBitmap(true);
  converter.SetOnProgress([&](TCustomMediaConverter*, PProgressInfo) { ++progress; });
  converter.SetOnPreviewBitmap([&](TCustomMediaConverter*, const TPreviewInfo&) { ++pictures; });
  converter.SetOnTerminate([&](TCustomMediaConverter*, const TTerminateInfo& info) {
    // A thread of the converter's, or the main thread: hand it over either way.
    InvokeInMainThread([&] {
      if (info.TaskIndex >= 0) failed |= !info.Finished;
      if (info.TaskIndex < 0) ended = true;
    });
  });
  const int task = converter.AddTask(argv[1]);
  TOutputOptions out;
  out.VideoCodec = "mpeg4";
  out.AudioCodec = "mp2";
  if (task < 0 || !converter.SetOutputFile(task, argv[2], &out)) {
    std::fprintf(stderr, "%s\n", converter.LastError().c_str());
    return 1;
  }

  const Clock::time_point start = Clock::now();
  converter.StartTask(1);
  while (!ended) {
    if (blocked) std::this_thread::sleep_for(block);  // the main thread serves nothing meanwhile
    WaitServingMainThread([&] { return ended; }, blocked ? std::chrono::milliseconds(20)
                                                         : std::chrono::milliseconds(-1));
  }
  const double seconds = std::chrono::duration<double>(converter.endedAt.load() - start).count();
  sink.SetOnLog(nullptr);
  if (failed) {
    std::fprintf(stderr, "the conversion failed\n");
    return 1;
  }
  std::printf("%.3f s, %d progress reports, %d pictures, %d log lines\n", seconds, progress,
              pictures, lines);
  return 0;
}
