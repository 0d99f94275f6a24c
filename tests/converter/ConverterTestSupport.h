// Shared pieces of the converter tests: media, a converter with recorded events, waiting.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "converter/MediaConverter.h"
#include "support/TestMedia.h"

namespace marten::test {

// A small video-only file: seconds at 10 frames per second, 64x48 mpeg4.
std::string ShortVideo(int seconds);
// Video and audio (mpeg4, mp2), one second.
std::string VideoWithAudio();

// Output options that copy every stream into a Matroska file.
TOutputOptions CopyToMatroska();
// Input options that read at the file's own rate, so that a task lasts as long as its file.
TInputOptions ReadAtNativeRate();

// The component with its task list open to the tests.
class TTestConverter : public TMediaConverter {
 public:
  ~TTestConverter() override { Shutdown(); }
  using TCustomMediaConverter::Tasks;
};

// What the handlers saw; every member guarded by mutex.
struct TEventLog {
  struct TProgress {
    TProgressInfo info;
    std::thread::id thread;
    std::chrono::steady_clock::time_point at;
  };
  struct TTerminate {
    TTerminateInfo info;
    std::thread::id thread;
  };
  mutable std::mutex mutex;
  std::vector<TProgress> progress;
  std::vector<TTerminate> terminate;

  std::vector<TProgress> Progress() const;
  std::vector<TTerminate> Terminate() const;
  bool BatchEnded() const;
  bool SawProgressOf(int task) const;
};

class ConverterTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Waits (serving main-thread calls) until done() or the timeout; false on timeout.
  static bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 20000);
  // Adds a task copying input to dir/<name>.mkv; returns its index.
  int AddCopyTask(const std::string& input, const std::string& name,
                  const TInputOptions* in = nullptr);

  TempDir dir;
  TEventLog events;
  std::unique_ptr<TTestConverter> conv;
};

}  // namespace marten::test
