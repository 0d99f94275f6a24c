// The process-wide log sink: FFmpeg's own messages and our components' lines, filtered by level,
// assembled into whole lines per thread and handed to OnLog (in the main thread by default).
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "base/MediaComponent.h"

namespace marten {

enum TLogLevel { llQuiet, llPanic, llFatal, llError, llWarning, llInfo, llVerbose, llDebug };

// (ordinal - 1) * 8: llQuiet -8 ... llDebug 48.
int LibraryLogLevel(TLogLevel level);
// Below -8 llQuiet, 48 and above llDebug, else level / 8 + 1 (truncated toward zero).
TLogLevel LogLevelFromLibrary(int libraryLevel);
// "quiet" ... "debug" in any letter case, or a decimal library level; throws
// std::invalid_argument for anything else.
TLogLevel ParseLogLevel(const std::string& text);

struct TLogInfo {
  const void* Sender = nullptr;
  uint32_t ThreadID = 0;
  TLogLevel LogLevel = llInfo;
  std::string LogMsg;
  std::string Origin;  // who spoke: see TLogOrigin
};

// Names who speaks in the lines the calling thread logs while it lives: a task and its file, a
// component. Scopes nest; the innermost speaks.
class TLogOrigin {
 public:
  explicit TLogOrigin(std::string origin);
  ~TLogOrigin();
  TLogOrigin(const TLogOrigin&) = delete;
  TLogOrigin& operator=(const TLogOrigin&) = delete;
  // The calling thread's origin; empty when nobody was named.
  static const std::string& Current();

 private:
  std::string previous_;
};

class TCodecLogger : public TMediaComponent {
 public:
  // Runs in the main thread when TriggerEventInMainThread is set, else in the logging thread.
  using TLogEvent = std::function<void(const void* sender, uint32_t threadId, TLogLevel level,
                                       const std::string& message)>;

  // Throws std::logic_error when an instance exists already.
  TCodecLogger();
  ~TCodecLogger() override;

  // The sink of the process, created without owner on first use.
  static TCodecLogger& Instance();

  TLogLevel LogLevel() const { return logLevel_.load(); }
  void SetLogLevel(TLogLevel level);
  // The "loglevel" option: a level word or a library level number.
  void SetLogLevelText(const std::string& text);

  bool TriggerEventInMainThread() const { return triggerInMainThread_.load(); }
  void SetTriggerEventInMainThread(bool value) { triggerInMainThread_ = value; }

  void SetOnLog(TLogEvent handler);
  bool HasOnLog() const;

  // Makes this sink FFmpeg's log callback and applies LogLevel; done by the library loader.
  void Install();
  bool Installed() const { return installed_.load(); }

  // Component lines: pass when LogLevel >= level, or level is llVerbose and LogLevel is not quiet.
  void Log(const void* sender, TLogLevel level, const std::string& message);
  void LogFmt(const void* sender, TLogLevel level, const char* fmt, ...)
      __attribute__((format(printf, 4, 5)));

  // FFmpeg's callback (any thread).
  void LibraryCallback(void* avcl, int level, const char* fmt, va_list args);

  // The level FFmpeg applies now (32 at start).
  static int CurrentLibraryLevel();
  // Inside an OnLog handler: the origin of the line it was given (in whatever thread it runs);
  // empty elsewhere.
  static const std::string& LineOrigin();

 private:
  void Deliver(TLogInfo info);

  std::atomic<TLogLevel> logLevel_;
  std::atomic<bool> triggerInMainThread_{true};
  std::atomic<bool> installed_{false};

  mutable std::mutex handlerMutex_;  // guards onLog_
  TLogEvent onLog_;

  std::mutex pendingMutex_;                  // guards pending_
  std::map<uint32_t, std::string> pending_;  // per-thread partial library lines
};

// Shorthands for every component: log through the process sink.
void CodecLog(const void* sender, TLogLevel level, const std::string& message);
void CodecLogFmt(const void* sender, TLogLevel level, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

// "[thread] origin: message", or "[thread] message" without an origin: a line as
// MARTEN_LOG_STDERR shows it.
std::string StderrLogLine(uint32_t threadId, const std::string& origin, const std::string& message);

// Kernel id of the calling thread, as the sink reports it.
uint32_t CurrentThreadId();

}  // namespace marten
