/*
 * While alive, the capture sends the shared logger's output into lines_ from whichever thread
 * logs, at debug level. The destructor detaches the callback and sets delivery back to the main
 * thread and the level back to info, whatever they were before. Every reader takes the same mutex
 * and returns a copy or a count.
 */
#include "support/LogCapture.h"

namespace marten::test {

TLogCapture::TLogCapture() {
  TCodecLogger& sink = TCodecLogger::Instance();
  // Delivery on the logging thread itself means lines arrive without the main thread's event loop
  // running, so the callback takes the mutex.
  sink.SetTriggerEventInMainThread(false);
  sink.SetLogLevel(llDebug);
  sink.SetOnLog([this](const void* sender, uint32_t, TLogLevel level, const std::string& text) {
    std::lock_guard lock(mutex_);
    lines_.push_back({sender, level, text});
  });
}

TLogCapture::~TLogCapture() {
  TCodecLogger& sink = TCodecLogger::Instance();
  sink.SetOnLog(nullptr);
  sink.SetTriggerEventInMainThread(true);
  sink.SetLogLevel(llInfo);
}

std::vector<std::string> TLogCapture::Lines() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const TLoggedLine& l : lines_) out.push_back(l.text);
  return out;
}

std::vector<std::string> TLogCapture::Lines(TLogLevel level) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const TLoggedLine& l : lines_) {
    if (l.level == level) out.push_back(l.text);
  }
  return out;
}

bool TLogCapture::Contains(const std::string& text) const {
  return Count(text) > 0;
}

bool TLogCapture::Contains(TLogLevel level, const std::string& text) const {
  for (const std::string& l : Lines(level)) {
    if (l.find(text) != std::string::npos) return true;
  }
  return false;
}

int TLogCapture::Count(const std::string& text) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  // A line counts once however often the text occurs in it.
  for (const TLoggedLine& l : lines_) n += l.text.find(text) != std::string::npos;
  return n;
}

std::vector<TLoggedLine> TLogCapture::Entries() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

void TLogCapture::Clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

}  // namespace marten::test
