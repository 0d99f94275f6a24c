// One batch of marten-convert: every file becomes a task of the converter component, built as
// the application's Start builds it, run up to N at a time, with progress on the console and a
// clean stop on Ctrl-C. Main thread only; the main thread serves the converter's calls while the
// batch runs.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "cli/Console.h"
#include "editing/FrameDecoration.h"
#include "profiles/GlobalObject.h"
#include "profiles/MessageService.h"
#include "profiles/TaskPlanning.h"

namespace marten {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// Stopped by a signal: 128 + its number, as shells report a program the signal ended (130 for
// Ctrl-C, 143 for SIGTERM, 129 for SIGHUP).
constexpr int ExitStatusOfSignal(int signalNumber) {
  return 128 + signalNumber;
}

struct TBatchRequest {
  std::vector<std::string> Files;
  int ProfileCode = -1;  // -1: raw, the option strings only
  TFileEdits Edits;
  // Drawn into every picture when Edits.FrameHook is set: the effects, then the watermarks due.
  TPictureEffects Effects;
  std::vector<TWmRec> WaterMarks;
  std::shared_ptr<const TWaterMarkRenderer> Renderer;  // null: the watermarks are not drawn
  std::string OutputFile;  // one input: this path instead of the output folder's naming
  bool Overwrite = false;
  bool WritesAnywhere = false;  // options may write files outside the output folder
  int Jobs = 1;
  bool Json = false;
  bool Quiet = false;
  bool Strict = false;  // an output that does not fit its device fails
};

// Set while the library's error lines would repeat a failure that is reported on its own.
struct TLogMute {
  std::atomic<bool> Muted{false};
};

// Why an input cannot be converted before it is opened, or "". A pipe or a device gives its data
// once, while the probe and then the task each read the file from its start (and opening a pipe
// without a writer would wait forever).
std::string InputRefusal(const std::string& file);

// The exit status: kExitOk when every file finished, kExitFailed when one could not be opened or
// failed, ExitStatusOfSignal after SIGINT, SIGTERM or SIGHUP.
int RunBatch(const TBatchRequest& request, const TGlobalObject& global, TConsole& console,
             TMessageService& messages, TLogMute& logMute);

}  // namespace marten
