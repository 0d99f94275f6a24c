// An event that stays signalled until reset. Waiting on the main thread serves main-thread calls,
// since the thread that will signal may be waiting for the main thread itself.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace marten {

class TManualResetEvent {
 public:
  explicit TManualResetEvent(bool signalled = false) : set_(signalled) {}
  void Set();
  void Reset();
  bool IsSet() const;
  // True when signalled within the timeout.
  bool Wait(std::chrono::milliseconds timeout) const;

 private:
  mutable std::mutex mutex_;  // guards set_
  mutable std::condition_variable changed_;
  bool set_;
};

}  // namespace marten
