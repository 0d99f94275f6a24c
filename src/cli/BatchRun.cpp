#include "cli/BatchRun.h"

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iterator>
#include <optional>

#include "base/MainThreadQueue.h"
#include "cli/ProfileOverrides.h"
#include "cli/ProgressText.h"
#include "codec/CodecUtils.h"
#include "codec/UnicodeProtocol.h"
#include "converter/MediaConverter.h"
#include "converter/OptionStrings.h"
#include "profiles/DeviceLimits.h"
#include "profiles/IniFile.h"
#include "profiles/OutputNaming.h"
#include "profiles/ProfileCatalogue.h"
#include "profiles/WorkerPriority.h"

namespace marten {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The number of the stop signal received; written by the handler only, read by the main loop.
volatile std::sig_atomic_t gStopSignal = 0;

extern "C" void OnStopSignal(int signalNumber) {
  gStopSignal = signalNumber;
}

// SIGINT, SIGTERM and SIGHUP (the terminal closed) ask the batch to stop while it runs; a second
// one ends the program at once (SA_RESETHAND), in case stopping hangs.
class TStopSignals {
 public:
  TStopSignals() {
    gStopSignal = 0;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &old_[i]);
  }
  ~TStopSignals() {
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &old_[i], nullptr);
  }
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction old_[std::size(kSignals)]{};
};

class TMuted {
 public:
  explicit TMuted(TLogMute& mute) : mute_(mute) { mute_.Muted = true; }
  ~TMuted() { mute_.Muted = false; }
  TMuted(const TMuted&) = delete;
  TMuted& operator=(const TMuted&) = delete;

 private:
  TLogMute& mute_;
};

struct TTask {
  TTaskNames Names;
  Clock::time_point Start;
  bool Succeeded = false;
};

// Everything below runs in the main thread.
class TBatch {
 public:
  TBatch(const TBatchRequest& request, const TGlobalObject& global, TConsole& console,
         TMessageService& messages, TLogMute& logMute)
      : r_(request),
        global_(global),
        console_(console),
        messages_(messages),
        mute_(logMute),
        drawing_(std::make_shared<TConversionDrawing>(request.Renderer)) {}

  int Run();

 private:
  void Error(const std::string& text) { console_.Err("marten-convert: " + text); }
  bool AddFileTask(const std::string& file);
  std::optional<TOutputClaim> ClaimOutput(const std::string& file, TMediaProbe& probe);
  void OnProgress(const TProgressInfo& info);
  void OnTerminate(const TTerminateInfo& info);
  // The check of a written output against its profile's device; nothing for raw conversions
  // and profiles without limits.
  std::optional<TDeviceVerdict> CheckOutput(const std::string& output);

  const TBatchRequest& r_;
  const TGlobalObject& global_;
  TConsole& console_;
  TMessageService& messages_;
  TLogMute& mute_;
  // Filled here as the group's tasks are added, used by their workers (it has its own lock).
  std::shared_ptr<TConversionDrawing> drawing_;
  TMediaConverter converter_;
  // Runs the tasks from base_ on (the converter's tasks 0...); false when it was stopped.
  bool RunGroup();

  std::vector<TTask> tasks_;
  size_t base_ = 0;       // the converter's task 0 among tasks_
  size_t nextStart_ = 0;  // the task the converter starts when a running one ends
  bool batchEnded_ = false;
  TTerminateInfo batchEnd_;  // the end of the whole batch, from the ends of its groups
};

// How many tasks the converter holds at once. Each holds its input and output open from the
// moment it is added, so a batch of thousands of files would run out of file descriptors (and
// memory) before the first conversion: the batch runs in groups small enough for the process's
// descriptor limit, and never smaller than the number of jobs where the limit allows.
size_t GroupSize(int jobs) {
  constexpr rlim_t kReserved = 48;  // libraries, standard streams, logs
  constexpr rlim_t kPerTask = 4;    // input, output, and what a demuxer or muxer opens besides
  rlimit limit{};
  rlim_t descriptors = 1024;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    descriptors = limit.rlim_cur;
  }
  const rlim_t byLimit =
      descriptors > kReserved + kPerTask ? (descriptors - kReserved) / kPerTask : 1;
  const rlim_t wanted = std::max<rlim_t>(64, 2 * static_cast<rlim_t>(jobs));
  return static_cast<size_t>(std::min(byLimit, wanted));
}

// The output name, taken for the task (see TOutputClaim); nothing (reported) when there is none.
std::optional<TOutputClaim> TBatch::ClaimOutput(const std::string& file, TMediaProbe& probe) {
  if (r_.OutputFile.empty()) {
    return ClaimProfileOutputPath(global_, messages_, r_.ProfileCode, probe.FileName());
  }
  std::error_code ec;
  if (fs::equivalent(file, r_.OutputFile, ec)) {
    Error(r_.OutputFile + ": the output would replace its own input");
    return std::nullopt;
  }
  if (r_.Overwrite) return TOutputClaim(r_.OutputFile, false);
  // Created here, so that a file appearing after any test is not replaced.
  std::optional<TOutputClaim> claim = ClaimOutputFile(r_.OutputFile);
  if (!claim) Error(r_.OutputFile + " exists; --overwrite replaces it");
  return claim;
}

// The application's Start steps for one file; false (reported) when it is skipped.
bool TBatch::AddFileTask(const std::string& file) {
  if (const std::string refusal = InputRefusal(file); !refusal.empty()) {
    Error("cannot open " + file + ": " + refusal);
    return false;
  }
  // Names given here are files, whatever their start looks like.
  const std::string input = LocalFileName(file);
  TMediaProbe& probe = converter_.Probe();
  const TInputOpening opening = InputOpeningOf(r_.Edits.InputOptions);
  bool opened;
  {
    TMuted muted(mute_);
    opened = probe.LoadFile(input, opening.FormatName, opening.Parameters);
  }
  if (!opened) {
    Error("cannot open " + file + ": " + probe.LastError());
    return false;
  }
  const TSourceValues source = SourceValuesFromProbe(probe);
  std::optional<TOutputClaim> claim = ClaimOutput(file, probe);
  if (!claim) {
    probe.Close();
    return false;
  }
  const std::string shownOutput = claim->Path();
  const std::string output = LocalFileName(shownOutput);
  const TTaskPlan plan = r_.ProfileCode < 0 ? PlanRawTask(source, r_.Edits, input, output)
                                            : PlanProfileTask(global_, messages_, r_.ProfileCode,
                                                              source, r_.Edits, input, output);
  probe.Close();
  if (plan.Refusal) {
    Error(file + ": " + PlanRefusalText(plan.Refusal));
    return false;
  }
  TMuted muted(mute_);
  const int index = converter_.AddTask(input, &plan.Input);
  if (index < 0) {
    Error("cannot open " + file + ": " + converter_.LastError());
    return false;
  }
  if (!converter_.SetOutputFile(index, output, &plan.Output)) {
    Error(file + " -> " + shownOutput + ": " + converter_.LastError());
    converter_.RemoveTask(index);
    return false;
  }
  claim->Keep();
  if (r_.Edits.FrameHook) drawing_->SetTask(index, {r_.Effects, r_.WaterMarks, source.Rotation});
  tasks_.push_back({{file, shownOutput}, {}, false});
  return true;
}

void TBatch::OnProgress(const TProgressInfo& groupInfo) {
  TProgressInfo info = groupInfo;
  info.TaskIndex += static_cast<int>(base_);
  if (groupInfo.TaskIndex < 0 || info.TaskIndex >= static_cast<int>(tasks_.size())) return;
  const TTask& task = tasks_[info.TaskIndex];
  const double elapsed = std::chrono::duration<double>(Clock::now() - task.Start).count();
  const TProgressFigures figures = ProgressFigures(info, elapsed);
  if (r_.Json) {
    console_.Out(ProgressJson(info, figures, task.Names));
  } else if (!r_.Quiet && console_.Live()) {
    const std::string name = Format("[%d/%zu] ", info.TaskIndex + 1, r_.Files.size()) +
                             fs::path(task.Names.Source).filename().string();
    console_.SetLiveLine(info.TaskIndex, ProgressLine(name, figures, console_.Width() - 1));
  }
}

std::optional<TDeviceVerdict> TBatch::CheckOutput(const std::string& output) {
  if (r_.ProfileCode < 0) return std::nullopt;
  const TDeviceLimits* limits = TDeviceLimitsTable::Delivered().ForProfile(r_.ProfileCode);
  if (!limits) return std::nullopt;
  std::string error;
  std::optional<TOutputFacts> facts;
  {
    TMuted muted(mute_);
    facts = ReadOutputFacts(LocalFileName(output), false, error);
  }
  if (!facts) {
    TDeviceVerdict unread;
    unread.Fits = false;
    unread.DeviceName = limits->Name;
    unread.Broken.push_back("cannot be read back: " + error);
    return unread;
  }
  return CheckAgainstLimits(*facts, *limits);
}

std::string DeviceJson(const TDeviceVerdict& verdict) {
  std::string broken;
  for (const std::string& b : verdict.Broken) broken += (broken.empty() ? "" : ",") + JsonString(b);
  return "{\"name\":" + JsonString(verdict.DeviceName) + ",\"fits\":" +
         (verdict.Fits ? "true" : "false") + ",\"text\":" + JsonString(verdict.Text()) +
         ",\"broken\":[" + broken + "]}";
}

void TBatch::OnTerminate(const TTerminateInfo& groupInfo) {
  if (groupInfo.TaskIndex < 0) {
    batchEnded_ = true;
    batchEnd_.Finished = batchEnd_.Finished && groupInfo.Finished;
    batchEnd_.Failed = batchEnd_.Failed || groupInfo.Failed;
    if (batchEnd_.ErrorMessage.empty()) batchEnd_.ErrorMessage = groupInfo.ErrorMessage;
    return;
  }
  TTerminateInfo info = groupInfo;
  info.TaskIndex += static_cast<int>(base_);
  if (info.TaskIndex >= static_cast<int>(tasks_.size())) return;
  TTask& task = tasks_[info.TaskIndex];
  task.Succeeded = info.Finished && !info.Failed;
  // The converter starts the next task as this one ends.
  if (nextStart_ < tasks_.size()) tasks_[nextStart_++].Start = Clock::now();
  console_.RemoveLiveLine(info.TaskIndex);
  const TTaskNames& n = task.Names;
  const std::optional<TDeviceVerdict> verdict =
      task.Succeeded ? CheckOutput(n.Output) : std::nullopt;
  const bool misfit = verdict && !verdict->Fits && r_.Strict;
  if (misfit) task.Succeeded = false;
  if (r_.Json) console_.Out(TerminateJson(info, task.Names, verdict ? DeviceJson(*verdict) : ""));
  if (info.Finished && !info.Failed) {
    if (!r_.Json && !r_.Quiet) {
      console_.Out(n.Source + " -> " + n.Output);
      if (verdict && !misfit) console_.Out(verdict->Text());
    }
    if (misfit) Error(n.Output + " " + verdict->Text());
  } else if (info.Failed) {
    Error(n.Source + ": " + (info.ErrorMessage.empty() ? "failed" : info.ErrorMessage));
  } else {
    // A task that never wrote (one that was still waiting) leaves an empty file, which the
    // converter removes when the batch is cleared.
    std::error_code ec;
    const auto size = fs::file_size(n.Output, ec);
    const bool kept = !ec && size > 0;
    Error(n.Source + ": stopped" + (kept ? "; the partial output is " + n.Output : ""));
  }
}

int TBatch::Run() {
  if (!converter_.LoadLibraries("")) {
    Error(converter_.LastError());
    return kExitFailed;
  }
  converter_.SetTriggerEventInMainThread(true);
  converter_.SetWritesAnywhere(r_.WritesAnywhere);
  converter_.SetProgressInterval(500);
  ApplyWorkerPriority(converter_, global_);
  // From here on Ctrl-C stops the batch: while a group is set up none of its tasks has started
  // yet, and the converter removes the outputs it opened, which are still empty.
  TStopSignals signals;

  // Progress and terminate notifications are posted to the main thread (the workers go on), so
  // the terminate hand-over below runs at once there.
  converter_.SetOnProgress(
      [this](TCustomMediaConverter*, PProgressInfo info) { OnProgress(*info); });
  converter_.SetOnTerminate([this](TCustomMediaConverter*, const TTerminateInfo& info) {
    InvokeInMainThread([&] { OnTerminate(info); });
  });
  // In the task's worker thread. A picture the hook leaves alone is not copied back.
  if (r_.Edits.FrameHook) {
    converter_.SetOnCustomHook([drawing = drawing_](TCustomMediaConverter*, PHookInfo info) {
      if (info->Bitmap) info->Update = drawing->Draw(info->TaskIndex, *info->Bitmap, info->PTS);
    });
  }

  const size_t groupSize = GroupSize(r_.Jobs);
  batchEnd_ = {};
  batchEnd_.TaskIndex = -1;
  batchEnd_.Finished = true;
  int skipped = 0;
  bool interrupted = false;
  bool ranAny = false;
  for (size_t next = 0; next < r_.Files.size() && !interrupted;) {
    base_ = tasks_.size();
    while (next < r_.Files.size() && tasks_.size() - base_ < groupSize && gStopSignal == 0) {
      if (!AddFileTask(r_.Files[next++])) ++skipped;
    }
    if (gStopSignal != 0) {
      interrupted = true;
    } else if (tasks_.size() > base_) {
      ranAny = true;
      interrupted = !RunGroup();
    }
    converter_.ClearTasks();  // closes the group's files; removes the outputs left empty
    drawing_->Clear();
  }
  converter_.SetOnProgress(nullptr);
  converter_.SetOnTerminate(nullptr);
  converter_.SetOnCustomHook(nullptr);
  if (ranAny && r_.Json) console_.Out(TerminateJson(batchEnd_, {}));

  if (interrupted) return ExitStatusOfSignal(gStopSignal);
  bool allSucceeded = skipped == 0;
  for (const TTask& task : tasks_) allSucceeded &= task.Succeeded;
  return allSucceeded ? kExitOk : kExitFailed;
}

bool TBatch::RunGroup() {
  batchEnded_ = false;
  const Clock::time_point start = Clock::now();
  nextStart_ = base_ + std::min<size_t>(r_.Jobs, tasks_.size() - base_);
  for (size_t i = base_; i < nextStart_; ++i) tasks_[i].Start = start;
  converter_.StartTask(r_.Jobs);
  constexpr auto kForever = std::chrono::milliseconds(-1);
  constexpr auto kPoll = std::chrono::milliseconds(20);
  WaitServingMainThread([this] { return batchEnded_ || gStopSignal != 0; }, kForever, kPoll);
  if (batchEnded_) return true;
  Error("stopping ...");
  converter_.Stop(true);
  WaitServingMainThread([this] { return batchEnded_; }, kForever, kPoll);
  return false;
}

}  // namespace

std::string InputRefusal(const std::string& file) {
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  // A missing file is left to the opening, which says so in its own words.
  if (!fs::exists(status) || fs::is_regular_file(status)) return "";
  if (fs::is_directory(status)) return "it is a folder";
  return "not a regular file (a pipe or a device cannot be read twice)";
}

int RunBatch(const TBatchRequest& request, const TGlobalObject& global, TConsole& console,
             TMessageService& messages, TLogMute& logMute) {
  TBatch batch(request, global, console, messages, logMute);
  return batch.Run();
}

}  // namespace marten
