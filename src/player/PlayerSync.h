// A player thread that can be joined from the main thread without blocking main-thread calls.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace marten {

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
