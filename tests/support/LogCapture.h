// A capture of the log sink's lines for tests.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "codec/CodecLogger.h"

namespace marten::test {

struct TLoggedLine {
  const void* sender = nullptr;
  TLogLevel level = llInfo;
  std::string text;
};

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
  // Every line with its sender and level.
  std::vector<TLoggedLine> Entries() const;
  void Clear();

 private:
  mutable std::mutex mutex_;  // guards lines_ (filled in the logging threads)
  std::vector<TLoggedLine> lines_;
};

}  // namespace marten::test
