// Running the task list: StartTask, Stop, Pause, Resume, and the job callbacks turned into the
// component's events.
#include <filesystem>
#include <optional>
#include <stdexcept>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "base/MainThreadQueue.h"
#include "codec/CodecLogger.h"
#include "converter/MediaConverter.h"

namespace marten {
namespace {

constexpr int kMaxQueuedPreviews = 2;

// Whether a handler meant for the main thread is posted there from this thread: from the main
// thread itself it runs at once, and without a main thread in the caller.
bool PostFromHere(bool inMainThread) {
  return inMainThread && HasMainThread() && !IsMainThread();
}

// A finished task's codec buffers were freed in its own threads' malloc arenas, which glibc keeps
// rather than returns; without handing them back, a batch's resident memory grew with every file
// (about 1 MB per file) although the live heap stayed the same.
void ReturnFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace

TDoTerminateThread::TDoTerminateThread(TTerminateInfo info, THandler handler,
                                       TCustomMediaConverter* owner,
                                       std::unique_ptr<TDoTerminateThread> previous)
    : info_(std::move(info)),
      handler_(std::move(handler)),
      owner_(owner),
      previous_(std::move(previous)) {
  thread_.Start([this] { Run(); });
}

void TDoTerminateThread::Run() {
  previous_.reset();  // notifications arrive in the order the tasks ended
  try {
    handler_(owner_, info_);
  } catch (const std::exception& e) {
    CodecLog(owner_, llError, std::string("Error occurs OnTerminate: ") + e.what());
  }
}

TCustomMediaConverter::TCustomMediaConverter() = default;

TCustomMediaConverter::~TCustomMediaConverter() {
  Shutdown();
}

void TCustomMediaConverter::Shutdown() {
  poster_.Close();  // what is still queued for the main thread finds nobody
  SetOnCustomHook(nullptr);
  SetOnPreviewBitmap(nullptr);
  SetOnProgress(nullptr);
  SetOnTerminate(nullptr);
  {
    std::lock_guard lock(runMutex_);
    remainingCount_ = 0;
  }
  stopThread_.Join();
  openWaiting_.clear();
  tasks_.Clear();  // each job stops and waits for its worker
  auto lock = LockServingMainThread(terminateLock_);
  std::unique_ptr<TDoTerminateThread> last = std::move(lastTerminateThread_);
  lock.unlock();
  last.reset();
}

void TCustomMediaConverter::SetPreview(bool value) {
  preview_ = value;
  tasks_.SetPreviewFlags(PreviewFlags());
}

void TCustomMediaConverter::SetPreviewBitmap(bool value) {
  previewBitmap_ = value;
  tasks_.SetPreviewFlags(PreviewFlags());
}

uint8_t TCustomMediaConverter::PreviewFlags() const {
  return static_cast<uint8_t>((preview_ ? 1 : 0) | (previewBitmap_ ? 2 : 0));
}

void TCustomMediaConverter::SetProgressInterval(int milliseconds) {
  progressIntervalMs_ = milliseconds < 100 ? 100 : milliseconds;
}

void TCustomMediaConverter::SetOnProgress(TProgressEvent handler) {
  auto lock = LockServingMainThread(progressLock_);
  std::lock_guard handlers(handlerMutex_);
  onProgress_ = std::move(handler);
}

void TCustomMediaConverter::SetOnPreviewBitmap(TPreviewBitmapEvent handler) {
  auto lock = LockServingMainThread(previewLock_);
  std::lock_guard handlers(handlerMutex_);
  onPreviewBitmap_ = std::move(handler);
}

void TCustomMediaConverter::SetOnCustomHook(THookEvent handler) {
  auto lock = LockServingMainThread(hookLock_);
  std::lock_guard handlers(handlerMutex_);
  onCustomHook_ = std::move(handler);
}

void TCustomMediaConverter::SetOnTerminate(TTerminateEvent handler) {
  auto lock = LockServingMainThread(terminateLock_);
  std::lock_guard handlers(handlerMutex_);
  onTerminate_ = std::move(handler);
}

void TCustomMediaConverter::StartTask(int threadCount) {
  const bool threaded = threadCount > 0;
  {
    std::lock_guard lock(runMutex_);
    if (working_) throw WorkingError("StartTask");
    finishedCount_ = 0;
    nextIndex_ = 0;
    remainingCount_ = tasks_.Count();
    batchDone_ = false;
    stopping_ = false;
    threaded_ = threaded;
    working_ = true;
  }
  if (tasks_.Count() == 0) {
    // Nothing will report an end, so the batch ends here.
    std::lock_guard lock(terminateLock_);
    DeliverTerminate({-1, true, false, ""}, true);
    return;
  }
  for (;;) {
    {
      std::lock_guard lock(runMutex_);
      if (remainingCount_ <= 0) break;
    }
    StartNextTask();
    if (threaded && --threadCount == 0) break;
  }
}

void TCustomMediaConverter::StartNextTask() {
  const std::thread::id self = std::this_thread::get_id();
  {
    std::lock_guard lock(runMutex_);
    const auto [asked, outermost] = startsAsked_.try_emplace(self, 0);
    ++asked->second;
    if (!outermost) return;
  }
  for (;;) {
    try {
      StartOneTask();
    } catch (...) {
      std::lock_guard lock(runMutex_);
      startsAsked_.erase(self);
      throw;
    }
    std::lock_guard lock(runMutex_);
    const auto asked = startsAsked_.find(self);
    if (--asked->second == 0) {
      startsAsked_.erase(asked);
      return;
    }
  }
}

void TCustomMediaConverter::StartOneTask() {
  TTranscodeJob* job = nullptr;
  int index;
  bool threaded;
  bool stopping;
  {
    std::lock_guard lock(runMutex_);
    if (remainingCount_ <= 0) return;
    if (nextIndex_ < 0 || nextIndex_ >= tasks_.Count()) {
      remainingCount_ = 0;
      return;
    }
    --remainingCount_;
    index = nextIndex_++;
    job = &tasks_.Get(index);
    threaded = threaded_;
    stopping = stopping_;
  }
  if (stopping) {
    // A run in the caller's thread that was asked to stop ends its remaining tasks in order.
    job->TerminateJob(true);
    return;
  }
  job->SetReportInterval(static_cast<int64_t>(progressIntervalMs_) * 1000);
  std::string origin = "task " + std::to_string(index);
  if (TMediaProbe* probe = job->ExistingProbe(0)) {
    origin += " " + std::filesystem::path(probe->FileName()).filename().string();
  }
  if (job->Parked()) {
    std::optional<std::string> failure;
    {
      TLogOrigin scope(origin);
      failure = Reopen(*job);
    }
    if (failure) {
      job->RemoveLeftFiles();
      job->RefuseStart(*failure);  // reports the task's end like any other failure
      return;
    }
  }
  job->SetLogOrigin(std::move(origin));
  if (TConvertThread* worker = job->StartJob(threaded, priority_)) worker->Resume();
}

void TCustomMediaConverter::Stop(bool wait) {
  bool threaded;
  {
    // Without a running batch there is nothing to end; ending unstarted tasks here would only
    // make them unable to start later.
    std::lock_guard lock(runMutex_);
    if (!working_ || batchDone_) return;
    stopping_ = true;
    threaded = threaded_;
    if (threaded) remainingCount_ = 0;
  }
  if (!threaded) {
    // Only a handler of the run itself can get here; StartTask ends the other tasks once the
    // running one has returned.
    tasks_.StopRunning();
    return;
  }
  if (mainHandlerDepth_ > 0) {
    // Inside one of this component's handlers in the main thread, whose worker may be waiting
    // for this very handler: the stop and its waiting go to a thread of their own.
    if (!stopThread_.Running() || stopThread_.Finished())
      stopThread_.Start([this] { tasks_.StopAll(true); });
    return;
  }
  // The waits below serve the main thread's queue; the events this batch posts meanwhile wait
  // until Stop has returned, so a host stopping from its window is not re-entered by them.
  std::optional<TMainThreadPoster::THold> hold;
  if (IsMainThread()) hold.emplace(poster_);
  stopThread_.Join();
  tasks_.StopAll(wait);
}

void TCustomMediaConverter::Pause() {
  tasks_.SuspendAll();
}

void TCustomMediaConverter::Resume() {
  tasks_.ResumeAll();
}

void TCustomMediaConverter::DoCustomHook(TCustomTranscodeJob* job, TBitmap24& bitmap,
                                         int frameNumber, int64_t ptsUs, bool& update,
                                         bool& stopHook) {
  std::lock_guard lock(hookLock_);
  if (!onCustomHook_) return;
  hookInfo_ = {tasks_.IndexOf(job), &bitmap, frameNumber, ptsUs, update, stopHook};
  if (!CallHandler("OnCustomHook", job, [this] { onCustomHook_(this, &hookInfo_); }))
    hookInfo_.Update = false;
  update = hookInfo_.Update;
  stopHook = hookInfo_.StopHook;
}

void TCustomMediaConverter::DoPreviewBitmap(TCustomTranscodeJob* job, TBitmap24& bitmap,
                                            int frameNumber, int64_t ptsUs) {
  std::lock_guard lock(previewLock_);
  if (!onPreviewBitmap_) return;
  const TPreviewInfo info{tasks_.IndexOf(job), &bitmap, frameNumber, ptsUs};
  if (!PostFromHere(triggerInMainThread_)) {
    previewInfo_ = info;
    CallHandler("OnPreviewBitmap", this, [this] { onPreviewBitmap_(this, previewInfo_); });
    return;
  }
  // A main thread that is behind would only see stale pictures, and each queued one holds a
  // copy of the frame: while two wait, newer ones are left out.
  if (*previewsQueued_ >= kMaxQueuedPreviews) return;
  ++*previewsQueued_;
  // Counts the post out however it ends: delivered, or dropped with a closed poster.
  std::shared_ptr<void> queued(nullptr, [count = previewsQueued_](void*) { --*count; });
  // The job draws its next picture into the same bitmap, so the post carries a copy.
  auto picture = std::make_shared<const TBitmap24>(bitmap);
  poster_.Post([this, info, picture, queued] {
    TPreviewBitmapEvent handler;
    {
      std::lock_guard lock(handlerMutex_);
      handler = onPreviewBitmap_;
    }
    if (!handler) return;
    TBitmap24 own = *picture;  // the handler may draw on it
    TPreviewInfo delivered = info;
    delivered.Bitmap = &own;
    CallHandler("OnPreviewBitmap", this, [&] { handler(this, delivered); });
  });
}

void TCustomMediaConverter::DoProgress(TCustomTranscodeJob* job, const TJobProgress& p) {
  std::lock_guard lock(progressLock_);
  if (!onProgress_) return;
  const TProgressInfo info{tasks_.IndexOf(job), p.currentFileIndex, p.frameNumber, p.fps,
                           p.quality,           p.bitRateKbps,      p.totalSize,   p.timeUs,
                           p.totalDurationUs};
  if (!PostFromHere(triggerInMainThread_)) {
    progressInfo_ = info;
    CallHandler("OnProgress", this, [this] { onProgress_(this, &progressInfo_); });
    return;
  }
  poster_.Post([this, info] {
    TProgressEvent handler;
    {
      std::lock_guard lock(handlerMutex_);
      handler = onProgress_;
    }
    if (!handler) return;
    TProgressInfo delivered = info;
    CallHandler("OnProgress", this, [&] { handler(this, &delivered); });
  });
}

void TCustomMediaConverter::DoTerminate(TCustomTranscodeJob* job) {
  std::lock_guard lock(terminateLock_);
  const int index = tasks_.IndexOf(job);
  // A job already taken off the list (the component is going) must not pass for the batch end.
  if (index < 0) return;
  DeliverTerminate({index, job->Finished(), job->Error(), job->ErrorText()}, false);

  bool final = false;
  bool startNext = false;
  {
    std::lock_guard run(runMutex_);
    ++finishedCount_;
    if (remainingCount_ < 1)
      final = finishedCount_ >= tasks_.Count();
    else
      startNext = threaded_;
  }
  ReturnFreedMemory();
  if (final)
    DeliverTerminate({-1, true, false, ""}, true);
  else if (startNext)
    StartNextTask();
}

// Caller holds terminateLock_. The final notification (index -1) also ends the batch: before
// its handler runs in threaded runs (so that the handler may clear the list), after it returns
// otherwise.
void TCustomMediaConverter::DeliverTerminate(const TTerminateInfo& info, bool final) {
  bool threaded;
  {
    std::lock_guard run(runMutex_);
    threaded = threaded_;
    if (final && (threaded || !onTerminate_)) batchDone_ = true;
  }
  if (!onTerminate_) return;
  terminateInfo_ = info;
  if (threaded && triggerInMainThread_ && HasMainThread()) {
    // Queued behind the task's last progress report, also when the end is noted in the main
    // thread itself (a task that could not start).
    poster_.Post([this, info] {
      TTerminateEvent handler;
      {
        std::lock_guard lock(handlerMutex_);
        handler = onTerminate_;
      }
      if (handler) CallHandler("OnTerminate", this, [&] { handler(this, info); });
    });
    return;
  }
  if (threaded) {
    lastTerminateThread_ = std::make_unique<TDoTerminateThread>(terminateInfo_, onTerminate_, this,
                                                                std::move(lastTerminateThread_));
    return;
  }
  CallHandler("OnTerminate", this, [this] { onTerminate_(this, terminateInfo_); });
  if (final) {
    std::lock_guard run(runMutex_);
    batchDone_ = true;
  }
}

bool TCustomMediaConverter::CallHandler(const char* event, const void* sender,
                                        const std::function<void()>& call) {
  const bool inMain = IsMainThread();
  if (inMain) ++mainHandlerDepth_;
  bool ok = false;
  try {
    call();
    ok = true;
  } catch (const std::exception& e) {
    CodecLog(sender, llError, std::string("Error occurs ") + event + ": " + e.what());
  } catch (...) {
    CodecLog(sender, llError, std::string("Error occurs ") + event + ": unknown exception");
  }
  if (inMain) --mainHandlerDepth_;
  return ok;
}

}  // namespace marten
