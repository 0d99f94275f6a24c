// Shared pieces of the engine tests: a log capture and a fixture with a reset job.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "codec/CodecLoader.h"
#include "codec/CodecLogger.h"
#include "codec/MainThreadQueue.h"
#include "engine/TranscodeJob.h"

namespace marten::test {

// Collects the log sink's lines (delivered in the logging thread) while it lives.
class TLogCapture {
 public:
  TLogCapture();
  ~TLogCapture();
  std::vector<std::string> Lines() const;
  // Lines logged at exactly this level.
  std::vector<std::string> Lines(TLogLevel level) const;
  bool Contains(const std::string& text) const;
  bool Contains(TLogLevel level, const std::string& text) const;
  int Count(const std::string& text) const;
  void Clear();

 private:
  struct TLine {
    TLogLevel level;
    std::string text;
  };
  mutable std::mutex mutex_;
  std::vector<TLine> lines_;
};

// Loads the engine's libraries, makes this thread the main thread and resets a job.
class JobTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Applies an option and returns the refusal text, or "" when it was accepted.
  std::string Refusal(const std::string& name, const std::string& value);

  TCustomTranscodeJob job;
  TLogCapture log;
};

}  // namespace marten::test
