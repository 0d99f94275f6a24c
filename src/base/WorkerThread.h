// A component's thread whose end the main thread can await without blocking main-thread calls:
// the thread may itself be waiting for one.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "base/ManualResetEvent.h"

namespace marten {

class TWorkerThread {
 public:
  TWorkerThread() = default;
  // Joins the thread; from the thread itself (a callback freeing its owner) it lets it go.
  ~TWorkerThread();
  TWorkerThread(const TWorkerThread&) = delete;
  TWorkerThread& operator=(const TWorkerThread&) = delete;

  // Joins the previous thread first; never from that thread itself.
  void Start(std::function<void()> body);
  // Started and not yet joined.
  bool Running() const { return thread_.joinable(); }
  // The body has returned.
  bool Finished() const { return finished_->IsSet(); }
  // Waits up to timeout for the body to return (serving main-thread calls on the main thread);
  // true when it has.
  bool WaitFinished(std::chrono::milliseconds timeout) const { return finished_->Wait(timeout); }
  // Waits for the body to return (serving main-thread calls on the main thread), then joins.
  // Does nothing from the thread itself.
  void Join();
  bool IsCurrent() const { return thread_.get_id() == std::this_thread::get_id(); }
  std::thread::id Id() const { return thread_.get_id(); }

 private:
  // Shared with the thread, which sets it after the body even when this object is gone.
  std::shared_ptr<TManualResetEvent> finished_ = std::make_shared<TManualResetEvent>();
  std::thread thread_;
};

}  // namespace marten
