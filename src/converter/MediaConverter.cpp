// The task list of the converter: libraries, AddTask, SetOutputFile, RemoveTask, ClearTasks.
#include "converter/MediaConverter.h"

#include <stdexcept>

#include "codec/CodecLoader.h"
#include "codec/CodecUtils.h"
#include "converter/OptionApplication.h"
#include "probe/LocalStandardTime.h"

namespace marten {

bool TCustomMediaConverter::LoadLibraries(const std::string& folder) {
  CodecLoader::SetLibraryFolder(folder);
  if (CodecLoader::LoadSet(EngineLibraries())) return true;
  SetLastError(CodecLoader::LastErrorText());
  return false;
}

std::runtime_error TCustomMediaConverter::WorkingError(const char* operation) {
  return std::runtime_error(Format("Cannot %s while working.", operation));
}

void TCustomMediaConverter::RefuseWhileWorking(const char* operation) const {
  std::lock_guard lock(runMutex_);
  if (working_) throw WorkingError(operation);
}

int TCustomMediaConverter::AddTask(const std::string& fileName, const TInputOptions* inputOptions) {
  RefuseWhileWorking("AddTask");
  auto job = std::make_unique<TTranscodeJob>();
  if (CodecLoader::Loaded(EngineLibraries())) job->ResetJob();
  job->SetVerbosity(1);
  job->SetPreviewFlags(PreviewFlags());
  job->PreviewWindowFactory = previewWindowFactory_;
  job->OnPreviewBitmap = [this](TCustomTranscodeJob* sender, TBitmap24& bitmap, int frameNumber,
                                int64_t ptsUs) {
    DoPreviewBitmap(sender, bitmap, frameNumber, ptsUs);
  };

  const int inputIndex = job->InputCount();
  try {
    if (inputOptions) {
      TInputOptions copy = *inputOptions;
      if (copy.FileName.empty()) copy.FileName = fileName;
      job->StoreInputOptions(inputIndex, copy);
      ApplyInputOptions(*job, copy);
    }
    if (!job->OpenInput(fileName)) {
      SetLastError(job->LastErrorText());
      return -1;
    }
    job->Probe(inputIndex)->AttachFormatContext(job->InputContext(inputIndex));
  } catch (const std::exception& e) {
    SetLastError(e.what());
    return -1;
  }
  job->OnProgress = [this](TCustomTranscodeJob* sender, const TJobProgress& progress) {
    DoProgress(sender, progress);
  };
  job->OnTerminate = [this](TCustomTranscodeJob* sender) { DoTerminate(sender); };
  return tasks_.Add(std::move(job));
}

bool TCustomMediaConverter::SetOutputFile(int taskIndex, const std::string& fileName,
                                          const TOutputOptions* outputOptions) {
  RefuseWhileWorking("SetOutputFile");
  TTranscodeJob& job = tasks_.Get(taskIndex);
  if (job.OutputFileCount() >= TTranscodeJob::MaxFiles) {
    SetLastError(Format("max output files %d reached", TTranscodeJob::MaxFiles));
    return false;
  }
  const int outputIndex = job.OutputFileCount();
  try {
    TDefaultsList defaults;
    bool join = false;
    if (outputOptions) {
      TOutputOptions copy = *outputOptions;
      if (copy.FileName.empty()) copy.FileName = fileName;
      job.StoreOutputOptions(outputIndex, copy);
      defaults = ApplyOutputOptions(job, copy, StandardTimeOffsetSeconds());
      if (copy.VideoHook) {
        job.OnCustomHook = [this](TCustomTranscodeJob* sender, TBitmap24& bitmap, int frameNumber,
                                  int64_t ptsUs, bool& update, bool& stopHook) {
          DoCustomHook(sender, bitmap, frameNumber, ptsUs, update, stopHook);
        };
      }
      join = copy.Join;
    } else {
      job.ResetOutputOptions(outputIndex);
    }
    if (job.OpenOutput(fileName, join) < 0) {
      SetLastError(job.LastErrorText());
      job.ResetOutputOptions(outputIndex);
      return false;
    }
    if (outputOptions) AddNewStreams(job, *outputOptions, defaults);
  } catch (const std::exception& e) {
    SetLastError(e.what());
    return false;
  }
  return true;
}

void TCustomMediaConverter::RemoveTask(int taskIndex) {
  RefuseWhileWorking("RemoveTask");
  tasks_.Delete(taskIndex);
}

void TCustomMediaConverter::ClearTasks() {
  {
    std::lock_guard lock(runMutex_);
    if (working_ && !batchDone_) throw WorkingError("ClearTasks");
  }
  stopThread_.Join();  // it may still be walking the list
  tasks_.Clear();
  std::lock_guard lock(runMutex_);
  lastError_.clear();
  finishedCount_ = 0;
  nextIndex_ = -1;
  remainingCount_ = 0;
  batchDone_ = threaded_ = working_ = false;
}

std::string TCustomMediaConverter::LastError() const {
  std::lock_guard lock(runMutex_);
  return lastError_;
}

void TCustomMediaConverter::SetLastError(std::string text) {
  std::lock_guard lock(runMutex_);
  lastError_ = std::move(text);
}

TMediaProbe* TCustomMediaConverter::TaskProbe(int taskIndex, int fileIndex) const {
  return tasks_.Get(taskIndex).ExistingProbe(fileIndex);
}

}  // namespace marten
