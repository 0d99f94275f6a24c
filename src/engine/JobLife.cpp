// The job's life: reset and clean-up, start (threaded or not), stop, pause, terminate, and the
// job body with its terminate step.
#include <filesystem>
#include <thread>

#include "base/MainThreadQueue.h"
#include "codec/CodecLoader.h"
#include "codec/CodecLogger.h"
#include "codec/UnicodeProtocol.h"
#include "engine/JobState.h"
#include "engine/TranscodeJob.h"

namespace marten {

TCustomTranscodeJob::TCustomTranscodeJob() : pictureState_(std::make_unique<TJobPictureState>()) {}

TCustomTranscodeJob::~TCustomTranscodeJob() {
  TConvertThread* worker;
  {
    std::lock_guard lock(lifeMutex_);
    worker = worker_.get();
  }
  if (worker && worker->Id() != std::this_thread::get_id() && worker->Resumed()) StopJob(true);
  {
    std::unique_ptr<TConvertThread> gone;
    {
      std::lock_guard lock(lifeMutex_);
      gone = std::move(worker_);
    }
  }
  // From the terminate thread itself (a handler freeing the job) the thread is let go instead.
  terminateThread_.Join();
  CleanUp();
}

void TCustomTranscodeJob::ResetJob() {
  if (!CodecLoader::Loaded(EngineLibraries())) return;
  CleanUp();
  parkedWriting_.clear();
  options_ = TJobOptions{};
  lastErrorText_.clear();
  expectedTotalDurationUs_ = -1;
  joinMode_ = false;
  stopRequested_ = false;
  finished_ = false;
  error_ = false;
  videoBytes_ = audioBytes_ = globalHeaderBytes_ = 0;
  frameCounter_ = duplicatedFrames_ = droppedFrames_ = 0;
  syncChanged_ = false;
  {
    std::lock_guard lock(lifeMutex_);
    if (worker_ && worker_->Finished()) worker_.reset();
    terminated_ = false;
    ending_ = false;
  }
  if (terminateThread_.Finished()) terminateThread_.Join();
  {
    std::lock_guard lock(errorMutex_);
    errorText_.clear();
  }
  defaults_ = std::make_unique<TCodecOptionDefaults>(options_.scalerFlags);
}

std::vector<std::string> TCustomTranscodeJob::ReleaseOpenings() {
  std::vector<std::string> left;
  if (!CodecLoader::Loaded(EngineLibraries())) return left;
  for (const auto& output : outputs_) {
    if (!output->fileOpened) continue;
    left.push_back(FromLibraryName(output->fileName));
    output->fileOpened = false;  // so CleanUp leaves the (empty) file where it is
    if (output->writing) {
      parkedWriting_.insert_or_assign(output->fileName, std::move(*output->writing));
      output->writing.reset();
    }
  }
  CleanUp();
  options_ = TJobOptions{};
  lastErrorText_.clear();
  expectedTotalDurationUs_ = -1;
  joinMode_ = false;
  useFilterGraph_ = false;
  return left;
}

void TCustomTranscodeJob::ReadyForOpenings() {
  if (!defaults_) defaults_ = std::make_unique<TCodecOptionDefaults>(options_.scalerFlags);
}

void TCustomTranscodeJob::RefuseStart(const std::string& message) {
  {
    std::lock_guard lock(lifeMutex_);
    if (running_ || terminated_ || ending_) return;
    ending_ = true;
  }
  Refuse(message);
}

void TCustomTranscodeJob::CleanUp() {
  if (!CodecLoader::Loaded(EngineLibraries())) return;
  defaults_.reset();
  for (const auto& output : outputs_) {
    CloseOutputFile(output->ctx.get(), output->io);
    // What a failed output's muxer wrote itself (playlists, segments, legs) goes with it.
    if (error_ && !output->keep) {
      for (const std::string& made : output->fence.Made) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(made, ec))) {
          std::filesystem::remove(made, ec);
        }
      }
    }
    output->fence.Made.clear();
    if (!output->fileOpened) {
      // A format that writes its own files leaves the name it was given (taken empty by the
      // caller, or written by the muxer meanwhile, a playlist say) to nobody when it fails.
      std::error_code ec;
      const std::string file = FromLibraryName(output->fileName);
      if (error_ && !output->keep &&
          std::filesystem::is_regular_file(std::filesystem::symlink_status(file, ec)) &&
          (std::filesystem::file_size(file, ec) == 0 || FileStamp(file) != output->nameStamp)) {
        std::filesystem::remove(file, ec);
      }
      continue;
    }
    if (output->writing && !output->writing->Finished()) {
      output->writing->GiveUp(true);
      continue;
    }
    // Only files: a device named as the output (/dev/null) stays.
    std::error_code ec;
    const std::string file = FromLibraryName(output->fileName);
    const auto status = std::filesystem::symlink_status(file, ec);
    if (ec || !std::filesystem::is_regular_file(status)) continue;
    const bool unusable = error_ && !output->keep;
    if (unusable || std::filesystem::file_size(file, ec) == 0) std::filesystem::remove(file, ec);
  }
  outputList_.clear();
  outputs_.clear();
  inputs_.clear();
  hooks_.Release();
  // Hook buffer, conversion buffers, preview window, statistics file and subtitle buffer.
  pictureState_ = std::make_unique<TJobPictureState>();
  options_.intraMatrix.reset();
  options_.interMatrix.reset();
  options_.rcOverride.clear();
  options_.vstatsFileName.clear();
  options_.tvStandard.clear();
  for (TCodecChoice& c : options_.codec) c.name.clear();
  for (std::string& l : options_.language) l.clear();
}

void TCustomTranscodeJob::CloseCodecs() {
  for (AVCodecContextPtr* enc : openEncoders_) {
    if (*enc) av_freep(&(*enc)->stats_in);
    TCodecLockGuard lock;
    enc->reset();
  }
  openEncoders_.clear();
  for (AVCodecContextPtr* dec : openDecoders_) {
    TCodecLockGuard lock;
    dec->reset();
  }
  openDecoders_.clear();
}

TConvertThread* TCustomTranscodeJob::StartJob(bool threaded, TThreadPriority priority) {
  // One hand-over under the life lock: a TerminateJob either sees the job not started (and ends
  // it, so it never starts) or sees it running with its worker (and stops it).
  const char* refusal = nullptr;
  TConvertThread* worker = nullptr;
  {
    std::lock_guard lock(lifeMutex_);
    if (running_ || terminated_ || ending_) return nullptr;
    if (outputList_.empty()) {
      refusal = "At least one output file must be specified";
    } else if (inputs_.empty()) {
      refusal = "At least one input file must be specified";
    }
    if (refusal) {
      ending_ = true;
    } else {
      running_ = true;
      stopRequested_ = false;
      finished_ = false;
      terminated_ = false;
      // The job may be gone after its terminate step: nothing touches it once the body returned.
      if (threaded) {
        worker_ = std::make_unique<TConvertThread>([this] { RunJobBody(); }, priority);
        worker = worker_.get();
      }
    }
  }
  if (refusal) {
    Refuse(refusal);
    return nullptr;
  }
  if (!threaded) RunJobBody();
  return worker;
}

void TCustomTranscodeJob::Refuse(const std::string& message) {
  CleanUp();
  RecordError(message);
  TerminateStep();
}

void TCustomTranscodeJob::RecordError(const std::string& message) {
  CodecLog(this, llQuiet, message);
  std::lock_guard lock(errorMutex_);
  error_ = true;
  errorText_ = message;
}

std::string TCustomTranscodeJob::ErrorText() const {
  std::lock_guard lock(errorMutex_);
  return errorText_;
}

void TCustomTranscodeJob::RunJobBody() {
  const auto guarded = [this](const auto& step) {
    try {
      step();
    } catch (const std::exception& e) {
      RecordError(e.what());
    }
  };
  TLogOrigin origin(logOrigin_);
  finished_ = false;
  try {
    Transcode();
  } catch (const std::exception& e) {
    // A file that cannot be read is not left under the output's name.
    std::string text = e.what();
    guarded([&] { text = SalvageOutputs(text); });
    RecordError(text);
  }
  guarded([this] { CloseCodecs(); });
  guarded([this] { CleanUp(); });
  guarded([this] { TerminateStep(); });
}

void TCustomTranscodeJob::TerminateStep() {
  {
    std::lock_guard lock(lifeMutex_);
    running_ = false;
    terminated_ = true;
  }
  // A copy: the host may free the job from inside the callback.
  const TTerminateEvent onTerminate = OnTerminate;
  if (onTerminate) onTerminate(this);
}

void TCustomTranscodeJob::StopJob(bool wait) {
  TConvertThread* worker;
  {
    std::lock_guard lock(lifeMutex_);
    stopRequested_ = true;
    worker = worker_.get();
  }
  if (!worker) return;
  ResumeJob();
  if (!worker->Resumed()) worker->Resume();
  if (wait) worker->Join();
}

void TCustomTranscodeJob::PauseJob() {
  bool threadedRun;
  {
    std::lock_guard lock(lifeMutex_);
    threadedRun = worker_ && running_;
  }
  std::lock_guard lock(pauseMutex_);
  if (threadedRun) paused_ = true;
}

void TCustomTranscodeJob::ResumeJob() {
  {
    std::lock_guard lock(pauseMutex_);
    if (!paused_) return;
    paused_ = false;
  }
  pauseChanged_.notify_all();
}

bool TCustomTranscodeJob::Paused() const {
  std::lock_guard lock(pauseMutex_);
  return paused_;
}

void TCustomTranscodeJob::TerminateJob(bool wait) {
  bool running;
  {
    std::lock_guard lock(lifeMutex_);
    running = running_;
    if (!running) {
      if (terminated_ || ending_) return;
      ending_ = true;  // from here on StartJob refuses
    }
  }
  if (running) {
    StopJob(wait);
    return;
  }
  terminateThread_.Start([this] {
    try {
      TerminateStep();
    } catch (const std::exception& e) {
      RecordError(e.what());
    }
  });
  if (wait) terminateThread_.Join();
}

}  // namespace marten
