// The converter component: an ordered list of conversion tasks (engine jobs), filled from option
// records, run one after another or several at once on worker threads, with progress, preview,
// per-frame hook and terminate events.
//
// Threads: every operation is called from the host's main thread. Job callbacks arrive on the
// job's worker thread (or on the caller of StartTask in an unthreaded run). Events meant for the
// main thread are posted there, so no worker waits for the host; without a main thread, the
// terminate notifications of threaded runs come from short-lived threads of their own, in order.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/Bitmap24.h"
#include "base/MainThreadQueue.h"
#include "base/MediaComponent.h"
#include "base/WorkerThread.h"
#include "converter/OptionRecords.h"
#include "converter/TranscodeJobList.h"
#include "engine/ConvertThread.h"
#include "probe/MediaProbe.h"

namespace marten {

struct TProgressInfo {
  int32_t TaskIndex = -1;
  int32_t CurrentFileIndex = -1;  // -1 in the final report of a task
  int32_t FrameNumber = -1;       // -1 without video output
  int32_t FPS = -1;               // -1 without video output
  float Quality = -1.0f;          // -1 when not available
  float BitRate = 0;              // kbit/s
  int64_t TotalSize = 0;          // bytes of the first output
  int64_t CurrentDuration = 0;    // microseconds of output reached
  int64_t TotalDuration = -1;     // microseconds expected; -1 unknown
};
using PProgressInfo = TProgressInfo*;

struct TPreviewInfo {
  int32_t TaskIndex = -1;
  TBitmap24* Bitmap = nullptr;  // valid during the call: the job's, or a copy of it when posted
  int32_t FrameNumber = 0;
  int64_t PTS = 0;  // microseconds
};

struct THookInfo {
  int32_t TaskIndex = -1;
  TBitmap24* Bitmap = nullptr;  // owned by the job; the handler may draw on it
  int32_t FrameNumber = 0;
  int64_t PTS = 0;        // microseconds, input stream time
  bool Update = true;     // true on return: the bitmap is copied back into the frame
  bool StopHook = false;  // true on return: no more hook calls for this task
};
using PHookInfo = THookInfo*;

struct TTerminateInfo {
  int32_t TaskIndex = -1;  // -1: the batch has ended
  bool Finished = false;
  bool Failed = false;
  std::string ErrorMessage;
};

class TCustomMediaConverter;

// Delivers one terminate notification from a thread of its own, after the one before it has
// been delivered (it takes that one over and frees it first).
class TDoTerminateThread {
 public:
  using THandler = std::function<void(TCustomMediaConverter*, const TTerminateInfo&)>;
  TDoTerminateThread(TTerminateInfo info, THandler handler, TCustomMediaConverter* owner,
                     std::unique_ptr<TDoTerminateThread> previous);
  // Destruction waits for the delivery (serving main-thread calls when on the main thread); a
  // handler freeing its own notification lets the thread go, touching nothing afterwards.
  TDoTerminateThread(const TDoTerminateThread&) = delete;
  TDoTerminateThread& operator=(const TDoTerminateThread&) = delete;

 private:
  void Run();

  TTerminateInfo info_;
  THandler handler_;
  TCustomMediaConverter* owner_;
  std::unique_ptr<TDoTerminateThread> previous_;  // freed by the thread before delivering
  TWorkerThread thread_;                          // last: it ends before the members above go
};

class TCustomMediaConverter : public TMediaComponent {
 public:
  using TProgressEvent = std::function<void(TCustomMediaConverter* sender, PProgressInfo info)>;
  using TPreviewBitmapEvent =
      std::function<void(TCustomMediaConverter* sender, const TPreviewInfo& info)>;
  using THookEvent = std::function<void(TCustomMediaConverter* sender, PHookInfo info)>;
  using TTerminateEvent =
      std::function<void(TCustomMediaConverter* sender, const TTerminateInfo& info)>;

  TCustomMediaConverter();
  // Stops running tasks and waits for every thread of the component (see Shutdown).
  ~TCustomMediaConverter() override;

  // Points the library loader at folder and loads the engine's libraries; false with LastError.
  bool LoadLibraries(const std::string& folder);

  // A new task with one input file; its index, or -1 with LastError. Raises std::runtime_error
  // while working.
  int AddTask(const std::string& fileName, const TInputOptions* inputOptions = nullptr);
  // One more output file of a task; false with LastError. Raises while working, and
  // std::out_of_range for a bad task index.
  bool SetOutputFile(int taskIndex, const std::string& fileName,
                     const TOutputOptions* outputOptions = nullptr);
  void RemoveTask(int taskIndex);
  // Raises while a started batch has not delivered its final notification.
  void ClearTasks();
  int TasksCount() const { return tasks_.Count(); }

  // The component's own probe, never attached to a task.
  TMediaProbe& Probe() { return probe_; }
  // The probe attached to an opened input of a task, else null.
  TMediaProbe* TaskProbe(int taskIndex, int fileIndex) const;

  std::string LastError() const;
  static std::string Version() { return "3.3"; }

  // Threaded (threadCount > 0): up to threadCount tasks at once, returns at once. Otherwise all
  // tasks one after another in the calling thread. Raises while working.
  void StartTask(int threadCount);
  // No further task starts; running ones are asked to stop, unstarted ones end at once. With
  // wait, returns when all have ended. From inside a handler of the run it returns at once
  // instead (the handler's own task can only end after the handler), and the batch ends, with
  // its final notification, after the handler has returned. In the main thread, the events
  // posted while Stop waits arrive after it has returned.
  void Stop(bool wait);
  void Pause();
  void Resume();

  bool Preview() const { return preview_; }
  void SetPreview(bool value);
  bool PreviewBitmap() const { return previewBitmap_; }
  void SetPreviewBitmap(bool value);
  int ProgressInterval() const { return progressIntervalMs_; }
  void SetProgressInterval(int milliseconds);  // below 100 is stored as 100
  TThreadPriority ThreadPriority() const { return priority_; }
  void SetThreadPriority(TThreadPriority value) { priority_ = value; }
  bool TriggerEventInMainThread() const { return triggerInMainThread_; }
  void SetTriggerEventInMainThread(bool value) { triggerInMainThread_ = value; }
  // Lets the tasks added afterwards write the files their options name outside their output's
  // folder (see TCustomTranscodeJob::SetWritesAnywhere). Main thread only.
  void SetWritesAnywhere(bool value) { writesAnywhere_ = value; }
  // The window a task shows its preview in when Preview is on and no OnPreviewBitmap handler is
  // set; given to the tasks added afterwards (null: the engine's own window). Main thread only.
  void SetPreviewWindowFactory(TPreviewWindowFactory factory) {
    previewWindowFactory_ = std::move(factory);
  }

  // Handlers are set under their event's lock, so a handler being replaced is not running.
  // With TriggerEventInMainThread, OnProgress, OnPreviewBitmap and the OnTerminate of threaded
  // runs are posted to the main thread (the worker goes on; a copy of each record, and of each
  // preview picture, travels with the post) and arrive there in the order they happened;
  // otherwise OnProgress and OnPreviewBitmap run in the worker. OnCustomHook always runs in the
  // worker. Without TriggerEventInMainThread or a main thread, OnTerminate runs in a thread of
  // its own in threaded runs; in unthreaded runs it runs in the thread that ended the task.
  void SetOnProgress(TProgressEvent handler);
  void SetOnPreviewBitmap(TPreviewBitmapEvent handler);
  void SetOnCustomHook(THookEvent handler);
  void SetOnTerminate(TTerminateEvent handler);

 protected:
  TTranscodeJobList& Tasks() { return tasks_; }

  // Drops the handlers, stops running tasks and waits for every thread of the component; then
  // no Do* call arrives any more. Workers call the Do* methods virtually, so the most derived
  // class calls this first in its destructor, before any part of the object goes.
  void Shutdown();

  // The job's callbacks, run on the thread that runs the job.
  virtual void DoCustomHook(TCustomTranscodeJob* job, TBitmap24& bitmap, int frameNumber,
                            int64_t ptsUs, bool& update, bool& stopHook);
  virtual void DoPreviewBitmap(TCustomTranscodeJob* job, TBitmap24& bitmap, int frameNumber,
                               int64_t ptsUs);
  virtual void DoProgress(TCustomTranscodeJob* job, const TJobProgress& progress);
  virtual void DoTerminate(TCustomTranscodeJob* job);

 private:
  static std::runtime_error WorkingError(const char* operation);
  // The openings of a task: nullopt when made, else the failure's text.
  static std::optional<std::string> OpenTaskInput(TTranscodeJob& job, const std::string& fileName,
                                                  const TInputOptions* options);
  std::optional<std::string> OpenTaskOutput(TTranscodeJob& job, const std::string& fileName,
                                            const TOutputOptions* options);
  // Makes a parked task's openings again (on the thread that asks); on failure it stays parked.
  std::optional<std::string> Reopen(TTranscodeJob& job);
  // The task joins the open waiting ones; the oldest beyond the limit are parked.
  void KeepOpen(TTranscodeJob* job);
  void RefuseWhileWorking(const char* operation) const;
  uint8_t PreviewFlags() const;
  // Starts the next task. A start asked on a thread that is already starting one (a task
  // that could not start ends at once and asks for the next) is made by that outer start
  // when it returns: thousands of failing tasks in a row must not nest thousands deep.
  void StartNextTask();
  void StartOneTask();
  void DeliverTerminate(const TTerminateInfo& info, bool final);
  // Runs a handler; what it throws is logged for sender ("Error occurs <event>: ...") and the
  // run goes on. False when it threw.
  bool CallHandler(const char* event, const void* sender, const std::function<void()>& call);
  void SetLastError(std::string text);

  TTranscodeJobList tasks_;
  TMediaProbe probe_;
  // Tasks waiting with their files open, oldest first. However many tasks a batch has, only
  // these few hold descriptors and demuxer memory; the others are parked until they start.
  // Main thread only, changed while no batch runs.
  static constexpr size_t kOpenWaitingTasks = 8;
  std::deque<TTranscodeJob*> openWaiting_;

  std::atomic<bool> preview_{false};
  std::atomic<bool> previewBitmap_{false};
  std::atomic<int> progressIntervalMs_{500};
  std::atomic<TThreadPriority> priority_{tpNormal};
  std::atomic<bool> triggerInMainThread_{true};
  bool writesAnywhere_ = false;                 // main thread
  TPreviewWindowFactory previewWindowFactory_;  // main thread only

  // Run state and LastError, guarded by runMutex_ (never held while a job or a handler is called).
  mutable std::mutex runMutex_;
  int finishedCount_ = 0;
  int nextIndex_ = -1;
  int remainingCount_ = 0;
  bool batchDone_ = false;
  bool stopping_ = false;
  bool threaded_ = false;
  bool working_ = false;
  std::string lastError_;
  // Per thread inside StartNextTask: the starts it still has to make.
  std::map<std::thread::id, int> startsAsked_;

  // Handlers of this component running in the main thread just now (main thread only).
  std::atomic<int> mainHandlerDepth_{0};
  // Waits for a stop asked from inside a handler (main thread only: started, joined).
  TWorkerThread stopThread_;

  // One lock per event kind, held while its record is filled and its handler runs; each also
  // guards its handler and record. The terminate lock is recursive: a task that cannot start
  // reports its end at once, from inside the terminate callback that started it.
  std::mutex hookLock_;
  THookEvent onCustomHook_;
  THookInfo hookInfo_;
  std::mutex previewLock_;
  TPreviewBitmapEvent onPreviewBitmap_;
  TPreviewInfo previewInfo_;
  // Preview pictures posted and not yet delivered or dropped; shared with the posts, which may
  // outlive this object in a closed poster.
  std::shared_ptr<std::atomic<int>> previewsQueued_ = std::make_shared<std::atomic<int>>(0);
  std::mutex progressLock_;
  TProgressEvent onProgress_;
  TProgressInfo progressInfo_;
  std::recursive_mutex terminateLock_;
  TTerminateEvent onTerminate_;
  TTerminateInfo terminateInfo_;
  std::unique_ptr<TDoTerminateThread> lastTerminateThread_;  // guarded by terminateLock_

  // Guards the four handlers together with their event locks: written under both, read under
  // either. A posted event reads its handler under this one alone, held only to copy it: waiting
  // for an event lock would serve later posts first, out of order.
  std::mutex handlerMutex_;

  // Posts the events for the main thread; closed (main thread) by Shutdown.
  TMainThreadPoster poster_;
};

// The component hosts create. A class derived from it calls Shutdown() in its own destructor.
class TMediaConverter : public TCustomMediaConverter {
 public:
  ~TMediaConverter() override { Shutdown(); }
};

}  // namespace marten
