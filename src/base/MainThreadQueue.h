// The core's main-thread call queue: a worker hands a call to the main thread and waits for it,
// or posts it and goes on. Calls run in the order they were queued, waiting and posted alike.
// The application serves the queue from the Qt event loop (through the wake-up hook), the
// headless converter and the tests from their own loops. Every wait on the main thread serves it.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace marten {

// Makes the calling thread the main thread (the one that serves the queue).
void RegisterMainThread();
bool IsMainThread();
bool HasMainThread();

// Runs fn in the main thread and blocks until it has run. From the main thread itself, or when
// no main thread is registered, fn runs at once in the caller. An exception thrown by fn is
// re-thrown in the caller.
void InvokeInMainThread(const std::function<void()>& fn);

// Queues fn for the main thread and returns at once; posted from the main thread itself it runs
// at the next serving, after what is queued. Without a registered main thread fn runs at once
// in the caller. What fn throws is dropped: callers post handlers that catch their own errors.
void PostToMainThread(std::function<void()> fn);

// Posts for one receiver that may go before its posts are served: after Close, the calls still
// queued do nothing. Close, Hold and the destructor belong to the main thread (where posts run),
// so a post never runs while its receiver goes.
struct TMainThreadPosterState;

class TMainThreadPoster {
 public:
  TMainThreadPoster();
  ~TMainThreadPoster() { Close(); }
  TMainThreadPoster(const TMainThreadPoster&) = delete;
  TMainThreadPoster& operator=(const TMainThreadPoster&) = delete;

  void Post(std::function<void()> fn) const;
  void Close();

  // While one lives, the poster's calls that come up in the main thread are kept back; they run
  // in order after the last hold ends. A component waiting in the main thread holds its own
  // posts, so that the waiting serves other calls without re-entering its host.
  class THold {
   public:
    explicit THold(const TMainThreadPoster& poster);
    ~THold();
    THold(const THold&) = delete;
    THold& operator=(const THold&) = delete;

   private:
    std::shared_ptr<TMainThreadPosterState> state_;
  };

 private:
  std::shared_ptr<TMainThreadPosterState> state_;
};

// Runs the calls queued so far (main thread only); returns how many ran.
int ProcessPendingMainThreadCalls();

// Main thread: waits up to timeout for a call to arrive and serves what is queued.
// Returns when the timeout passed or after serving at least one call.
void ServeMainThreadCalls(std::chrono::milliseconds timeout);

// Main thread: waits until done() is true, serving queued calls meanwhile; false on timeout.
// A negative timeout waits without limit. done() is polled at least every pollInterval.
bool WaitServingMainThread(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                           std::chrono::milliseconds pollInterval = std::chrono::milliseconds(10));

// Called (from the queuing thread) whenever a call is queued, so an event loop can wake up.
void SetMainThreadWakeup(std::function<void()> wakeup);

// Takes a lock; on the main thread it serves main-thread calls while it waits, because the
// holder may be a worker waiting for the main thread.
template <typename TMutex>
std::unique_lock<TMutex> LockServingMainThread(TMutex& mutex) {
  if (!IsMainThread()) return std::unique_lock<TMutex>(mutex);
  std::unique_lock<TMutex> lock(mutex, std::defer_lock);
  while (!lock.try_lock()) ServeMainThreadCalls(std::chrono::milliseconds(1));
  return lock;
}

}  // namespace marten
