#include "codec/CodecLogger.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "base/MainThreadQueue.h"
#include "codec/CodecUtils.h"
#include "codec/FFmpeg.h"

namespace marten {
namespace {

// The process's sink (not owned) and the one created on first use (owned); guarded by
// gInstanceMutex.
std::recursive_mutex gInstanceMutex;  // recursive: Instance() constructs under it
TCodecLogger* gInstance = nullptr;
std::unique_ptr<TCodecLogger> gOwnedInstance;

// The level FFmpeg applies; written by SetLogLevel, read by the callback on any thread.
std::atomic<int> gLibraryLevel{AV_LOG_INFO};

void LibraryLogCallback(void* avcl, int level, const char* fmt, va_list args) {
  TCodecLogger* sink;
  {
    std::lock_guard lock(gInstanceMutex);
    sink = gInstance;
  }
  if (sink) sink->LibraryCallback(avcl, level, fmt, args);
}

const char* const kLevelWords[] = {"quiet",   "panic", "fatal",   "error",
                                   "warning", "info",  "verbose", "debug"};

// One message of at most 2047 characters, as the library's own messages are.
std::string FormatMessage(const char* fmt, va_list args) {
  char buf[2048] = {};
  vsnprintf(buf, sizeof buf, fmt, args);
  return buf;
}

}  // namespace

int LibraryLogLevel(TLogLevel level) {
  return (static_cast<int>(level) - 1) * 8;
}

TLogLevel LogLevelFromLibrary(int libraryLevel) {
  if (libraryLevel < -8) return llQuiet;
  if (libraryLevel >= 48) return llDebug;
  return static_cast<TLogLevel>(libraryLevel / 8 + 1);
}

TLogLevel ParseLogLevel(const std::string& text) {
  for (int i = 0; i <= llDebug; ++i) {
    if (SameText(text, kLevelWords[i])) return static_cast<TLogLevel>(i);
  }
  const std::optional<int> value = ParseInteger(text);
  if (!value || *value < -8 || *value > 48) {
    throw std::invalid_argument("'" + text + "' is not a valid log level");
  }
  return LogLevelFromLibrary(*value);
}

uint32_t CurrentThreadId() {
  return static_cast<uint32_t>(syscall(SYS_gettid));
}

TCodecLogger::TCodecLogger() : logLevel_(LogLevelFromLibrary(AV_LOG_INFO)) {
  std::lock_guard lock(gInstanceMutex);
  if (gInstance) throw std::logic_error("Allow creating only one instance of TCodecLogger.");
  gInstance = this;
}

TCodecLogger::~TCodecLogger() {
  std::lock_guard lock(gInstanceMutex);
  if (gInstance == this) gInstance = nullptr;
}

TCodecLogger& TCodecLogger::Instance() {
  std::lock_guard lock(gInstanceMutex);
  if (gInstance) return *gInstance;
  gOwnedInstance = std::make_unique<TCodecLogger>();
  return *gOwnedInstance;
}

void TCodecLogger::SetLogLevel(TLogLevel level) {
  if (logLevel_.exchange(level) == level) return;
  if (installed_) {
    gLibraryLevel = LibraryLogLevel(level);
    av_log_set_level(gLibraryLevel);
  }
}

void TCodecLogger::SetLogLevelText(const std::string& text) {
  SetLogLevel(ParseLogLevel(text));
}

void TCodecLogger::SetOnLog(TLogEvent handler) {
  std::lock_guard lock(handlerMutex_);
  onLog_ = std::move(handler);
}

bool TCodecLogger::HasOnLog() const {
  std::lock_guard lock(handlerMutex_);
  return static_cast<bool>(onLog_);
}

void TCodecLogger::Install() {
  installed_ = true;
  gLibraryLevel = LibraryLogLevel(logLevel_);
  av_log_set_level(gLibraryLevel);
  av_log_set_callback(LibraryLogCallback);
}

int TCodecLogger::CurrentLibraryLevel() {
  return gLibraryLevel;
}

namespace {
// Per thread: who speaks in the lines the thread logs, and the origin of the line its OnLog
// handler is running for.
thread_local std::string tOrigin;
thread_local std::string tLineOrigin;

// Sets the line origin for the handler's run in this thread.
class TDeliveringLine {
 public:
  explicit TDeliveringLine(const std::string& origin) : previous_(std::move(tLineOrigin)) {
    tLineOrigin = origin;
  }
  ~TDeliveringLine() { tLineOrigin = std::move(previous_); }
  TDeliveringLine(const TDeliveringLine&) = delete;
  TDeliveringLine& operator=(const TDeliveringLine&) = delete;

 private:
  std::string previous_;
};
}  // namespace

TLogOrigin::TLogOrigin(std::string origin) : previous_(std::move(tOrigin)) {
  tOrigin = std::move(origin);
}

TLogOrigin::~TLogOrigin() {
  tOrigin = std::move(previous_);
}

const std::string& TLogOrigin::Current() {
  return tOrigin;
}

const std::string& TCodecLogger::LineOrigin() {
  return tLineOrigin;
}

void TCodecLogger::Log(const void* sender, TLogLevel level, const std::string& message) {
  const TLogLevel current = logLevel_;
  if (!(current >= level || (level == llVerbose && current != llQuiet))) return;
  Deliver(TLogInfo{sender, CurrentThreadId(), level, message, tOrigin});
}

void TCodecLogger::LogFmt(const void* sender, TLogLevel level, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const std::string message = FormatMessage(fmt, args);
  va_end(args);
  Log(sender, level, message);
}

void TCodecLogger::LibraryCallback(void* avcl, int level, const char* fmt, va_list args) {
  if (level > gLibraryLevel) return;
  std::string prefix;
  if (avcl) {
    const AVClass* cls = *static_cast<AVClass**>(avcl);
    if (cls && cls->item_name) {
      char head[256];
      snprintf(head, sizeof head, "[%s @ %p]", cls->item_name(avcl), avcl);
      prefix = head;
    }
  }
  const std::string message = FormatMessage(fmt, args);

  const uint32_t threadId = CurrentThreadId();
  std::vector<std::string> lines;
  {
    std::lock_guard lock(pendingMutex_);
    std::string& pending = pending_[threadId];
    if (pending.empty()) pending = prefix;
    pending += message;
    size_t lf;
    while ((lf = pending.find('\n')) != std::string::npos) {
      lines.push_back(pending.substr(0, lf));
      pending.erase(0, lf + 1);
    }
  }
  const TLogLevel mapped = LogLevelFromLibrary(level);
  for (std::string& line : lines) {
    Deliver(TLogInfo{this, threadId, mapped, std::move(line), tOrigin});
  }
}

// Each delivery carries its own record, so no lock is held while the main thread runs the
// handler. Lines for the main thread are posted: the logging thread never waits for the host.
void TCodecLogger::Deliver(TLogInfo info) {
  TLogEvent handler;
  {
    std::lock_guard lock(handlerMutex_);
    handler = onLog_;
  }
  if (!handler) {
    static const bool toStderr = std::getenv("MARTEN_LOG_STDERR") != nullptr;
    if (toStderr) {
      fprintf(stderr, "%s\n", StderrLogLine(info.ThreadID, info.Origin, info.LogMsg).c_str());
    }
    return;
  }
  if (triggerInMainThread_ && HasMainThread() && !IsMainThread()) {
    // Main thread: the handler is the one of the process's sink when the line arrives there,
    // so a sink that went meanwhile is never touched.
    PostToMainThread([info = std::move(info)] {
      TLogEvent current;
      {
        std::lock_guard lock(gInstanceMutex);
        if (gInstance) {
          std::lock_guard handlerLock(gInstance->handlerMutex_);
          current = gInstance->onLog_;
        }
      }
      if (!current) return;
      TDeliveringLine line(info.Origin);
      current(info.Sender, info.ThreadID, info.LogLevel, info.LogMsg);
    });
    return;
  }
  TDeliveringLine line(info.Origin);
  handler(info.Sender, info.ThreadID, info.LogLevel, info.LogMsg);
}

std::string StderrLogLine(uint32_t threadId, const std::string& origin,
                          const std::string& message) {
  std::string line = "[" + std::to_string(threadId) + "] ";
  if (!origin.empty()) line += origin + ": ";
  return line + message;
}

void CodecLog(const void* sender, TLogLevel level, const std::string& message) {
  TCodecLogger::Instance().Log(sender, level, message);
}

void CodecLogFmt(const void* sender, TLogLevel level, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const std::string message = FormatMessage(fmt, args);
  va_end(args);
  TCodecLogger::Instance().Log(sender, level, message);
}

}  // namespace marten
