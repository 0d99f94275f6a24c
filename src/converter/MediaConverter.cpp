// The task list of the converter: libraries, AddTask, SetOutputFile, RemoveTask, ClearTasks.
#include "converter/MediaConverter.h"

#include <algorithm>
#include <stdexcept>

#include "codec/CodecLoader.h"
#include "codec/CodecUtils.h"
#include "converter/OptionApplication.h"
#include "probe/LocalStandardTime.h"

namespace marten {

bool TCustomMediaConverter::LoadLibraries(const std::string& folder) {
  CodecLoader::SetLibraryFolder(folder);
  // LoadSet failing leaves its reason in the loader, which is copied into LastError for the
  // caller.
  if (CodecLoader::LoadSet(EngineLibraries())) return true;
  SetLastError(CodecLoader::LastErrorText());
  return false;
}

std::runtime_error TCustomMediaConverter::WorkingError(const char* operation) {
  return std::runtime_error(Format("Cannot %s while working.", operation));
}

void TCustomMediaConverter::RefuseWhileWorking(const char* operation) const {
  std::lock_guard lock(runMutex_);
  // working_ is read under runMutex_ because StartTask sets it under that lock.
  if (working_) throw WorkingError(operation);
}

std::optional<std::string> TCustomMediaConverter::OpenTaskInput(TTranscodeJob& job,
                                                                const std::string& fileName,
                                                                const TInputOptions* options) {
  // Options are applied before the open; exceptions become the returned text, so callers handle a
  // single kind of failure.
  try {
    if (options) ApplyInputOptions(job, *options);
    if (!job.OpenInput(fileName)) return job.LastErrorText();
  } catch (const std::exception& e) {
    return e.what();
  }
  return std::nullopt;
}

namespace {

bool HasSoundInput(const TTranscodeJob& job) {
  for (int i = 0; i < job.InputCount(); ++i) {
    const AVFormatContext* ctx = job.InputContext(i);
    for (unsigned s = 0; ctx && s < ctx->nb_streams; ++s) {
      if (ctx->streams[s]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) return true;
    }
  }
  return false;
}

// A second input of silence as long as the first input's part the task converts. An encoder's
// delay lets the picture's input end first, so the silence cannot simply end with it.
void AddSilentInput(TTranscodeJob& job, const TOutputOptions& options) {
  // The lavfi input format comes from the device library, which is loaded here on demand.
  if (!CodecLoader::LoadSet(TLibrarySet{clAVDevice})) {
    throw std::runtime_error(CodecLoader::LastErrorText());
  }
  int64_t lengthUs = -1;
  const AVFormatContext* source = job.InputContext(0);
  if (source && source->duration > 0) {
    const std::optional<TInputOptions>& input = job.Openings().Input;
    const int64_t start = input && input->StartTime > 0 ? input->StartTime : 0;
    // Example: a 90 s input with StartTime 30 s gives 60 s; a StartTime later than the end gives
    // 0, not a negative length.
    lengthUs = std::max<int64_t>(source->duration - start, 0);
  }
  if (options.Duration != kNoTimestamp && options.Duration > 0) {
    // An output Duration of 45 s trims that to 45 s; with no input length known, the Duration
    // alone is used.
    lengthUs = lengthUs < 0 ? options.Duration : std::min(lengthUs, options.Duration);
  }
  std::string graph = "anullsrc=r=48000:cl=stereo";
  if (lengthUs > 0) {
    // Seconds and microseconds are written apart: 61,500,000 µs gives "d=61.500000".
    graph += Format(":d=%lld.%06lld", static_cast<long long>(lengthUs / 1000000),
                    static_cast<long long>(lengthUs % 1000000));
  } else {
    job.SetOption("shortest", "1");  // no length known: it ends with the picture's input
  }
  // Setting the format before OpenInput makes the graph text read as a filter graph rather than a
  // file name.
  job.SetOption("f", "lavfi");
  if (!job.OpenInput(graph)) throw std::runtime_error(job.LastErrorText());
}

}  // namespace

std::optional<std::string> TCustomMediaConverter::OpenTaskOutput(TTranscodeJob& job,
                                                                 const std::string& fileName,
                                                                 const TOutputOptions* options) {
  try {
    TDefaultsList defaults;
    bool join = false;
    if (options) {
      // The silent input is added before the output is opened, and only when sound is wanted and
      // no input has an audio stream.
      if (options->SilenceWhenSoundless && !options->DisableAudio && !HasSoundInput(job)) {
        AddSilentInput(job, *options);
      }
      defaults = ApplyOutputOptions(job, *options, StandardTimeOffsetSeconds());
      if (options->VideoHook) {
        job.OnCustomHook = [this](TCustomTranscodeJob* sender, TBitmap24& bitmap, int frameNumber,
                                  int64_t ptsUs, bool& update, bool& stopHook) {
          DoCustomHook(sender, bitmap, frameNumber, ptsUs, update, stopHook);
        };
      }
      join = options->Join;
    }
    // AddNewStreams runs only after the output has opened, and uses the defaults the options
    // returned.
    if (job.OpenOutput(fileName, join) < 0) return job.LastErrorText();
    if (options) AddNewStreams(job, *options, defaults);
  } catch (const std::exception& e) {
    return e.what();
  }
  return std::nullopt;
}

std::optional<std::string> TCustomMediaConverter::Reopen(TTranscodeJob& job) {
  const TTaskOpenings& openings = job.Openings();
  std::optional<std::string> failure;
  try {
    job.ReadyForOpenings();
    job.SetVerbosity(1);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure) {
    failure = OpenTaskInput(job, openings.InputName, openings.Input ? &*openings.Input : nullptr);
  }
  for (const TTaskOpenings::TOutput& output : openings.Outputs) {
    if (failure) break;
    // A call that failed at first still applied its options; it is made again for them.
    auto outcome =
        OpenTaskOutput(job, output.FileName, output.Options ? &*output.Options : nullptr);
    // An output that failed when first set is replayed only for its options; only an output that
    // once opened can make the reopen fail.
    if (outcome && output.Opened) failure = std::move(outcome);
  }
  // The job is told whether every replayed opening held.
  job.SetReopened(!failure);
  return failure;
}

void TCustomMediaConverter::KeepOpen(TTranscodeJob* job) {
  // Moves the job to the back, so the list runs from least to most recently used and holds it only
  // once.
  std::erase(openWaiting_, job);
  openWaiting_.push_back(job);
  // Beyond kOpenWaitingTasks, the oldest tasks are parked first; a parked task is reopened by
  // Reopen when SetOutputFile or the run next needs it.
  while (openWaiting_.size() > kOpenWaitingTasks) {
    openWaiting_.front()->Park();
    openWaiting_.pop_front();
  }
}

int TCustomMediaConverter::AddTask(const std::string& fileName, const TInputOptions* inputOptions) {
  RefuseWhileWorking("AddTask");
  auto job = std::make_unique<TTranscodeJob>();
  // ResetJob is only called once the engine libraries are in memory.
  if (CodecLoader::Loaded(EngineLibraries())) job->ResetJob();
  job->SetVerbosity(1);
  job->SetPreviewFlags(PreviewFlags());
  job->SetWritesAnywhere(writesAnywhere_);
  job->PreviewWindowFactory = previewWindowFactory_;
  job->OnPreviewBitmap = [this](TCustomTranscodeJob* sender, TBitmap24& bitmap, int frameNumber,
                                int64_t ptsUs) {
    DoPreviewBitmap(sender, bitmap, frameNumber, ptsUs);
  };

  // The count before the open is the index the new input gets.
  const int inputIndex = job->InputCount();
  TTaskOpenings& openings = job->Openings();
  openings.InputName = fileName;
  if (inputOptions) {
    openings.Input = *inputOptions;
    if (openings.Input->FileName.empty()) openings.Input->FileName = fileName;
    job->StoreInputOptions(inputIndex, *openings.Input);
  }
  // On failure the job goes out of scope and is destroyed; nothing is added and -1 is returned.
  if (auto failure = OpenTaskInput(*job, fileName, openings.Input ? &*openings.Input : nullptr)) {
    SetLastError(std::move(*failure));
    return -1;
  }
  try {
    // The probe keeps what it read, not the file: a parked task holds no descriptor.
    TMediaProbe& probe = *job->Probe(inputIndex);
    probe.AttachFormatContext(job->InputContext(inputIndex));
    if (!probe.KeepOwnCopy()) probe.Close();
  } catch (const std::exception& e) {
    SetLastError(e.what());
    return -1;
  }
  // Progress and end events are wired only for a task that opened, after the probe step.
  job->OnProgress = [this](TCustomTranscodeJob* sender, const TJobProgress& progress) {
    DoProgress(sender, progress);
  };
  job->OnTerminate = [this](TCustomTranscodeJob* sender) { DoTerminate(sender); };
  // The pointer is taken before the unique_ptr moves into the list.
  TTranscodeJob* added = job.get();
  const int index = tasks_.Add(std::move(job));
  KeepOpen(added);
  return index;
}

bool TCustomMediaConverter::SetOutputFile(int taskIndex, const std::string& fileName,
                                          const TOutputOptions* outputOptions) {
  RefuseWhileWorking("SetOutputFile");
  TTranscodeJob& job = tasks_.Get(taskIndex);
  if (job.Parked()) {
    if (auto failure = Reopen(job)) {
      SetLastError(std::move(*failure));
      return false;
    }
  }
  // The task counts as used before the limit check, so even a refused call moves it to the back.
  KeepOpen(&job);
  if (job.OutputFileCount() >= TTranscodeJob::MaxFiles) {
    SetLastError(Format("max output files %d reached", TTranscodeJob::MaxFiles));
    return false;
  }
  const int outputIndex = job.OutputFileCount();
  TTaskOpenings::TOutput opening{fileName, std::nullopt, false};
  if (outputOptions) {
    opening.Options = *outputOptions;
    if (opening.Options->FileName.empty()) opening.Options->FileName = fileName;
    job.StoreOutputOptions(outputIndex, *opening.Options);
  } else {
    job.ResetOutputOptions(outputIndex);
  }
  auto failure = OpenTaskOutput(job, fileName, opening.Options ? &*opening.Options : nullptr);
  // The opening is stored even when it failed, so Reopen can replay its options later.
  opening.Opened = !failure;
  job.Openings().Outputs.push_back(std::move(opening));
  if (failure) {
    SetLastError(std::move(*failure));
    // A failed output leaves no options at the index the next output will take.
    job.ResetOutputOptions(outputIndex);
    return false;
  }
  return true;
}

void TCustomMediaConverter::RemoveTask(int taskIndex) {
  RefuseWhileWorking("RemoveTask");
  // Taken off the waiting list before deletion, so KeepOpen never parks a deleted job.
  std::erase(openWaiting_, &tasks_.Get(taskIndex));
  tasks_.Delete(taskIndex);
}

void TCustomMediaConverter::ClearTasks() {
  {
    std::lock_guard lock(runMutex_);
    // Clearing is allowed once the batch has ended, which includes the final end handler of a
    // threaded run.
    if (working_ && !batchDone_) throw WorkingError("ClearTasks");
  }
  stopThread_.Join();  // it may still be walking the list
  openWaiting_.clear();
  tasks_.Clear();
  std::lock_guard lock(runMutex_);
  lastError_.clear();
  finishedCount_ = 0;
  // StartTask sets nextIndex_ to 0 again before it starts any task.
  nextIndex_ = -1;
  remainingCount_ = 0;
  // With working_ false, AddTask, SetOutputFile and RemoveTask are accepted again.
  batchDone_ = threaded_ = working_ = false;
}

std::string TCustomMediaConverter::LastError() const {
  std::lock_guard lock(runMutex_);
  return lastError_;
}

void TCustomMediaConverter::SetLastError(std::string text) {
  std::lock_guard lock(runMutex_);
  // Written under runMutex_, the lock LastError reads it under.
  lastError_ = std::move(text);
}

TMediaProbe* TCustomMediaConverter::TaskProbe(int taskIndex, int fileIndex) const {
  return tasks_.Get(taskIndex).ExistingProbe(fileIndex);
}

}  // namespace marten
