#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "codec/MainThreadQueue.h"

namespace marten {
namespace {

using namespace std::chrono_literals;

TEST(MainThreadQueue, WorkerCallRunsInMainThreadAndWaits) {
  RegisterMainThread();
  std::thread::id ranOn;
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    InvokeInMainThread([&] { ranOn = std::this_thread::get_id(); });
    returned = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(returned);  // blocked until the main thread serves it
  EXPECT_TRUE(WaitServingMainThread([&] { return returned.load(); }, 5000ms));
  worker.join();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(MainThreadQueue, ExceptionReachesTheCaller) {
  RegisterMainThread();
  std::string caught;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    try {
      InvokeInMainThread([] { throw std::runtime_error("boom"); });
    } catch (const std::exception& e) {
      caught = e.what();
    }
    done = true;
  });
  EXPECT_TRUE(WaitServingMainThread([&] { return done.load(); }, 5000ms));
  worker.join();
  EXPECT_EQ(caught, "boom");
}

TEST(MainThreadQueue, MainThreadCallRunsInline) {
  RegisterMainThread();
  int n = 0;
  InvokeInMainThread([&] { ++n; });
  EXPECT_EQ(n, 1);
  EXPECT_EQ(ProcessPendingMainThreadCalls(), 0);
}

TEST(MainThreadQueue, WaitTimesOut) {
  RegisterMainThread();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(WaitServingMainThread([] { return false; }, 30ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
}

TEST(MainThreadQueue, WakeupHookIsCalledWhenQueued) {
  RegisterMainThread();
  std::atomic<int> wakeups{0};
  SetMainThreadWakeup([&] { ++wakeups; });
  std::atomic<bool> done{false};
  std::thread worker([&] {
    InvokeInMainThread([] {});
    done = true;
  });
  EXPECT_TRUE(WaitServingMainThread([&] { return done.load(); }, 5000ms));
  worker.join();
  SetMainThreadWakeup(nullptr);
  EXPECT_EQ(wakeups, 1);
}

TEST(MainThreadQueue, LockServingMainThreadDoesNotDeadlockWithAWaitingHolder) {
  RegisterMainThread();
  std::mutex mutex;
  std::atomic<bool> holding{false};
  std::thread worker([&] {
    std::lock_guard lock(mutex);
    holding = true;
    InvokeInMainThread([] {});  // needs the main thread while holding the lock
  });
  while (!holding) std::this_thread::sleep_for(1ms);
  auto lock = LockServingMainThread(mutex);
  EXPECT_TRUE(lock.owns_lock());
  lock.unlock();
  worker.join();
}

}  // namespace
}  // namespace marten
