// The worker thread of a job: created suspended, started by Resume, at the job's priority.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "base/WorkerThread.h"

namespace marten {

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// How far a priority lowers a worker below the program's nice value (idle runs as SCHED_IDLE).
int NiceOfPriority(TThreadPriority priority);
// Applies a priority to the calling thread; failures (no permission) are ignored.
void ApplyThreadPriority(TThreadPriority priority);

class TConvertThread {
 public:
  // The thread starts at once but runs body only after Resume().
  TConvertThread(std::function<void()> body, TThreadPriority priority);
  // A thread never resumed ends without running its body. Joins the thread (serving main-thread
  // calls on the main thread), or lets it go when called from the thread itself.
  ~TConvertThread();
  TConvertThread(const TConvertThread&) = delete;
  TConvertThread& operator=(const TConvertThread&) = delete;

  void Resume();
  bool Resumed() const;
  TThreadPriority Priority() const { return priority_; }
  std::thread::id Id() const { return thread_.Id(); }
  // The body has returned (or was cancelled).
  bool Finished() const { return thread_.Finished(); }
  // Waits for the body to return; nothing from the thread itself.
  void Join() { thread_.Join(); }

 private:
  struct TGate {
    std::mutex mutex;  // guards resumed and cancelled
    std::condition_variable changed;
    bool resumed = false;
    bool cancelled = false;
  };
  std::shared_ptr<TGate> gate_;
  TThreadPriority priority_;
  TWorkerThread thread_;
};

}  // namespace marten
