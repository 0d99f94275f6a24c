// Shared pieces of the marten-convert tests: running the program, and media it converts.
#pragma once

#include <sys/types.h>

#include <regex>
#include <string>
#include <vector>

#include "profiles/MessageService.h"
#include "support/TestMedia.h"

namespace marten::test {

// A command line's arguments, and two of them put one after the other.
using TArgs = std::vector<std::string>;
inline TArgs Join(TArgs a, const TArgs& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A message service for code that should ask nothing: every message fails the test.
class TNoQuestions : public TMessageService {
 public:
  TMessageAnswer Show(const TMessage& message) override;
};

struct TProgramResult {
  int Status = -1;  // exit status; -1 when the program did not exit normally
  std::string Out;
  std::string Err;
};

// marten-convert started in the background with "--config-dir configDir" before args; its
// standard output and error are collected in files. Killed when still running at destruction.
class TConvertRun {
 public:
  TConvertRun(const std::string& configDir, const std::vector<std::string>& args);
  ~TConvertRun();
  TConvertRun(const TConvertRun&) = delete;
  TConvertRun& operator=(const TConvertRun&) = delete;

  void Signal(int signalNumber);
  // Waits (up to timeoutMs) until the standard output so far has a match of pattern.
  bool WaitForOutput(const std::regex& pattern, int timeoutMs = 30000);
  TProgramResult Wait();

 private:
  TempDir dir_;
  pid_t pid_ = -1;
};

TProgramResult RunConvert(const std::string& configDir, const std::vector<std::string>& args);

// 2 s of 320x240 pictures at 10 frames/s (MPEG-4) with 44.1 kHz stereo AAC sound. The MPEG-4
// profile converts it with its source parameters without any picture or sound conversion.
std::string AacClip(int seconds = 2);
// The parameters that make profile 2602 keep the clip's own size, rate and fit.
std::vector<std::string> AsSourceMpeg4Profile();

// Standard output lines that contain text.
std::vector<std::string> LinesWith(const std::string& output, const std::string& text);

}  // namespace marten::test
