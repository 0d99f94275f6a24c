#include "base/MainThreadQueue.h"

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
  bool posted = false;  // nobody waits for it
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

void PostToMainThread(std::function<void()> fn) {
  Queue& q = TheQueue();
  auto call = std::make_shared<PendingCall>();
  std::function<void()> wakeup;
  {
    std::lock_guard lock(q.mutex);
    if (q.hasMainThread) {
      call->fn = std::move(fn);
      call->posted = true;
      q.calls.push_back(call);
      wakeup = q.wakeup;
    }
  }
  if (!call->posted) {
    try {
      fn();
    } catch (...) {
    }
    return;
  }
  q.queued.notify_all();
  if (wakeup) wakeup();
}

// Shared by a poster, its holds and its queued calls. open is written by Close and read where
// the calls run; the rest belongs to the main thread.
struct TMainThreadPosterState {
  std::atomic<bool> open{true};
  int holds = 0;
  std::deque<std::function<void()>> kept;  // in the order they were posted

  // Main thread: the kept calls, in order, until a new hold begins or none is left.
  void RunKept() {
    while (holds == 0 && open && !kept.empty()) {
      std::function<void()> fn = std::move(kept.front());
      kept.pop_front();
      try {
        fn();
      } catch (...) {
      }
    }
  }
};

TMainThreadPoster::TMainThreadPoster() : state_(std::make_shared<TMainThreadPosterState>()) {}

void TMainThreadPoster::Close() {
  state_->open = false;
}

void TMainThreadPoster::Post(std::function<void()> fn) const {
  PostToMainThread([state = state_, fn = std::move(fn)]() mutable {
    if (!state->open) return;
    // Behind kept calls too: the poster's calls keep their order.
    if (state->holds > 0 || !state->kept.empty()) {
      state->kept.push_back(std::move(fn));
      return;
    }
    fn();
  });
}

TMainThreadPoster::THold::THold(const TMainThreadPoster& poster) : state_(poster.state_) {
  ++state_->holds;
}

TMainThreadPoster::THold::~THold() {
  if (--state_->holds > 0 || state_->kept.empty()) return;
  PostToMainThread([state = state_] { state->RunKept(); });
}

int ProcessPendingMainThreadCalls() {
  Queue& q = TheQueue();
  {
    std::lock_guard lock(q.mutex);
    if (!q.hasMainThread || q.mainThread != std::this_thread::get_id()) return 0;
  }
  // Only what is queued now: a stream of posts must not keep the main thread here.
  size_t budget;
  {
    std::lock_guard lock(q.mutex);
    budget = q.calls.size();
  }
  int count = 0;
  for (; budget > 0; --budget) {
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
    if (call->posted) {
      ++count;
      continue;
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
