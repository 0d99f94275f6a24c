// The job's life: reset and clean-up, start (threaded or not), stop, pause, terminate, and the
// job body with its terminate step.
#include <filesystem>
#include <thread>

#include "codec/CodecLoader.h"
#include "codec/CodecLogger.h"
#include "codec/MainThreadQueue.h"
#include "codec/UnicodeProtocol.h"
#include "engine/JobState.h"
#include "engine/TranscodeJob.h"

namespace marten {

TCustomTranscodeJob::TCustomTranscodeJob() : pictureState_(std::make_unique<TJobPictureState>()) {}

TCustomTranscodeJob::~TCustomTranscodeJob() {
  if (worker_ && worker_->Id() != std::this_thread::get_id() && worker_->Resumed()) {
    StopJob(true);
  }
  worker_.reset();
  // From the terminate thread itself (a handler freeing the job) the thread is let go instead.
  terminateThread_.Join();
  CleanUp();
}

void TCustomTranscodeJob::ResetJob() {
  if (!CodecLoader::Loaded(EngineLibraries())) return;
  CleanUp();
  options_ = TJobOptions{};
  lastErrorText_.clear();
  expectedTotalDurationUs_ = -1;
  joinMode_ = false;
  stopRequested_ = false;
  finished_ = false;
  terminated_ = false;
  error_ = false;
  videoBytes_ = audioBytes_ = globalHeaderBytes_ = 0;
  frameCounter_ = duplicatedFrames_ = droppedFrames_ = 0;
  syncChanged_ = false;
  if (worker_ && worker_->Finished()) worker_.reset();
  if (terminateThread_.Finished()) terminateThread_.Join();
  {
    std::lock_guard lock(errorMutex_);
    errorText_.clear();
  }
  defaults_ = std::make_unique<TCodecOptionDefaults>(options_.scalerFlags);
}

void TCustomTranscodeJob::CleanUp() {
  if (!CodecLoader::Loaded(EngineLibraries())) return;
  defaults_.reset();
  for (const auto& output : outputs_) {
    CloseOutputFile(output->ctx.get(), output->io);
    std::error_code ec;
    const std::string file = FromLibraryName(output->fileName);
    if (output->fileOpened && std::filesystem::file_size(file, ec) == 0 && !ec) {
      std::filesystem::remove(file, ec);
    }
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
  if (running_ || terminated_) return nullptr;
  if (outputList_.empty()) {
    Refuse("At least one output file must be specified");
    return nullptr;
  }
  if (inputs_.empty()) {
    Refuse("At least one input file must be specified");
    return nullptr;
  }
  running_ = true;
  stopRequested_ = false;
  finished_ = false;
  terminated_ = false;
  if (!threaded) {
    RunJobBody();
    return nullptr;
  }
  // The job may be gone after its terminate step: nothing touches it once the body returned.
  worker_ = std::make_unique<TConvertThread>([this] { RunJobBody(); }, priority);
  return worker_.get();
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
  finished_ = false;
  guarded([this] { Transcode(); });
  guarded([this] { CloseCodecs(); });
  guarded([this] { CleanUp(); });
  guarded([this] { TerminateStep(); });
}

void TCustomTranscodeJob::TerminateStep() {
  running_ = false;
  terminated_ = true;
  // A copy: the host may free the job from inside the callback.
  const TTerminateEvent onTerminate = OnTerminate;
  if (onTerminate) onTerminate(this);
}

void TCustomTranscodeJob::StopJob(bool wait) {
  stopRequested_ = true;
  if (!worker_) return;
  ResumeJob();
  if (!worker_->Resumed()) worker_->Resume();
  if (wait) worker_->Join();
}

void TCustomTranscodeJob::PauseJob() {
  std::lock_guard lock(pauseMutex_);
  if (worker_ && running_) paused_ = true;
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
  if (running_) {
    StopJob(wait);
    return;
  }
  if (terminated_ || terminateThread_.Running()) return;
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
