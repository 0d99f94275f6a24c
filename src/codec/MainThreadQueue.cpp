#include "codec/MainThreadQueue.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace marten {
namespace {

struct PendingCall {
  std::function<void()> fn;
  std::exception_ptr error;
  bool done = false;
};

// Process-wide queue; every member guarded by mutex.
struct Queue {
  std::mutex mutex;
  std::condition_variable queued;  // a call arrived
  std::condition_variable ran;     // a call finished
  std::deque<std::shared_ptr<PendingCall>> calls;
  std::thread::id mainThread;
  bool hasMainThread = false;
  std::function<void()> wakeup;
};

Queue& TheQueue() {
  static Queue q;
  return q;
}

}  // namespace

void RegisterMainThread() {
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  q.mainThread = std::this_thread::get_id();
  q.hasMainThread = true;
}

bool IsMainThread() {
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  return q.hasMainThread && q.mainThread == std::this_thread::get_id();
}

bool HasMainThread() {
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  return q.hasMainThread;
}

void SetMainThreadWakeup(std::function<void()> wakeup) {
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  q.wakeup = std::move(wakeup);
}

void InvokeInMainThread(const std::function<void()>& fn) {
  Queue& q = TheQueue();
  auto call = std::make_shared<PendingCall>();
  std::function<void()> wakeup;
  {
    std::lock_guard lock(q.mutex);
    if (!q.hasMainThread || q.mainThread == std::this_thread::get_id()) {
      call.reset();
    } else {
      call->fn = fn;
      q.calls.push_back(call);
      wakeup = q.wakeup;
    }
  }
  if (!call) {
    fn();
    return;
  }
  q.queued.notify_all();
  if (wakeup) wakeup();
  std::unique_lock lock(q.mutex);
  q.ran.wait(lock, [&] { return call->done; });
  if (call->error) std::rethrow_exception(call->error);
}

int ProcessPendingMainThreadCalls() {
  Queue& q = TheQueue();
  {
    std::lock_guard lock(q.mutex);
    if (!q.hasMainThread || q.mainThread != std::this_thread::get_id()) return 0;
  }
  int count = 0;
  for (;;) {
    std::shared_ptr<PendingCall> call;
    {
      std::lock_guard lock(q.mutex);
      if (q.calls.empty()) break;
      call = std::move(q.calls.front());
      q.calls.pop_front();
    }
    try {
      call->fn();
    } catch (...) {
      call->error = std::current_exception();
    }
    {
      std::lock_guard lock(q.mutex);
      call->done = true;
    }
    q.ran.notify_all();
    ++count;
  }
  return count;
}

void ServeMainThreadCalls(std::chrono::milliseconds timeout) {
  Queue& q = TheQueue();
  {
    std::unique_lock lock(q.mutex);
    const bool isMain = q.hasMainThread && q.mainThread == std::this_thread::get_id();
    q.queued.wait_for(lock, timeout, [&] { return isMain && !q.calls.empty(); });
  }
  ProcessPendingMainThreadCalls();
}

bool WaitServingMainThread(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                           std::chrono::milliseconds pollInterval) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    ProcessPendingMainThreadCalls();
    if (done()) return true;
    auto wait = pollInterval;
    if (timeout.count() >= 0) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return false;
      wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                                std::chrono::milliseconds(1));
    }
    ServeMainThreadCalls(wait);
  }
}

}  // namespace marten
