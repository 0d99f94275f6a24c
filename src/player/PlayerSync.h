// Small synchronisation pieces of the player: a manual-reset signal and a thread that can be
// joined from the main thread without blocking main-thread calls.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace marten {

// Stays set until reset. Waiting on the main thread serves main-thread calls.
class TManualEvent {
 public:
  void Set();
  void Reset();
  bool IsSet() const;
  // True when set within the timeout.
  bool Wait(std::chrono::milliseconds timeout) const;

 private:
  mutable std::mutex mutex_;  // guards set_
  mutable std::condition_variable cond_;
  bool set_ = false;
};

class TWorkerThread {
 public:
  TWorkerThread() = default;
  ~TWorkerThread();
  TWorkerThread(const TWorkerThread&) = delete;
  TWorkerThread& operator=(const TWorkerThread&) = delete;

  void Start(std::function<void()> body);
  bool Running() const { return thread_.joinable(); }
  bool Finished() const { return finished_.load(); }
  // Waits for the body to return (serving main-thread calls on the main thread), then joins.
  void Join();
  bool IsCurrent() const { return thread_.get_id() == std::this_thread::get_id(); }

 private:
  std::thread thread_;
  std::atomic<bool> finished_{false};
};

}  // namespace marten
