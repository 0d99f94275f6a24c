// Frame hook modules: shared objects that process decoded pictures in place. Each module file is
// loaded once per process and kept; each job keeps its own chain of configured entries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codec/FFmpeg.h"
#include "codec/FrameHookApi.h"

namespace marten {

inline constexpr int kMaxHookArguments = 64;

// Splits a "vhook" value: at "|" when it holds one, else at spaces; empty pieces are skipped and
// arguments beyond the 64th are dropped.
std::vector<std::string> SplitHookArguments(const std::string& value);

// Result codes of AddHook.
enum THookResult {
  hrOk = 0,
  hrNotLoadable = -1,
  hrMissingEntryPoint = -2,  // also: no arguments
  hrOutOfMemory = -12,
  hrConfigureFailed = -22,
};

// One job's chain of hook entries. Used by the job's worker thread only (after set-up).
class TFrameHookChain {
 public:
  TFrameHookChain() = default;
  ~TFrameHookChain() { Release(); }
  TFrameHookChain(const TFrameHookChain&) = delete;
  TFrameHookChain& operator=(const TFrameHookChain&) = delete;

  // Loads (or finds in the process's cache) the module named by args[0], binds its entry points,
  // configures it with all arguments and appends it. Failures are logged at error level.
  int AddHook(const std::vector<std::string>& args);

  // Calls every entry's Process in order.
  void Process(MartenHookPicture* picture, AVPixelFormat format, int width, int height,
               int64_t timeUs);

  // Calls Release of every entry that has one and empties the chain.
  void Release();

  bool Empty() const { return entries_.empty(); }
  size_t Size() const { return entries_.size(); }

 private:
  struct Entry {
    MartenHookConfigureFn configure = nullptr;
    MartenHookProcessFn process = nullptr;
    MartenHookReleaseFn release = nullptr;
    void* context = nullptr;
    // Kept for the entry's life: modules may hold on to their argument texts.
    std::vector<std::string> args;
    std::vector<char*> argv;
  };
  std::vector<std::unique_ptr<Entry>> entries_;
};

// How many module files the process has loaded (for tests and diagnostics).
size_t LoadedHookModuleCount();

}  // namespace marten
