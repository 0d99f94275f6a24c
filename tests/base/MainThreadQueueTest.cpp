#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/MainThreadQueue.h"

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

TEST(MainThreadQueue, PostReturnsAtOnceAndKeepsTheOrder) {
  RegisterMainThread();
  std::vector<int> order;  // main thread only
  std::thread::id ranOn;
  std::atomic<bool> invoked{false};
  std::thread worker([&] {
    PostToMainThread([&] { order.push_back(1); });
    PostToMainThread([&] {
      order.push_back(2);
      ranOn = std::this_thread::get_id();
    });
    InvokeInMainThread([&] { order.push_back(3); });
    invoked = true;
    PostToMainThread([&] { order.push_back(4); });
  });
  while (!invoked) ServeMainThreadCalls(10ms);
  worker.join();
  ProcessPendingMainThreadCalls();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(MainThreadQueue, PostFromTheMainThreadWaitsForItsTurn) {
  RegisterMainThread();
  std::vector<int> order;
  std::thread worker([&] { PostToMainThread([&] { order.push_back(1); }); });
  worker.join();
  PostToMainThread([&] { order.push_back(2); });
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(ProcessPendingMainThreadCalls(), 2);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(MainThreadQueue, AClosedPosterDropsWhatIsStillQueued) {
  RegisterMainThread();
  int ran = 0;
  {
    TMainThreadPoster poster;
    std::thread worker([&] {
      poster.Post([&] { ++ran; });
      poster.Post([] { throw std::runtime_error("dropped with its error"); });
    });
    worker.join();
    EXPECT_EQ(ProcessPendingMainThreadCalls(), 2);
    EXPECT_EQ(ran, 1);
    std::thread late([&] { poster.Post([&] { ++ran; }); });
    late.join();
  }
  EXPECT_EQ(ProcessPendingMainThreadCalls(), 1);
  EXPECT_EQ(ran, 1);
}

// A held poster's calls wait for the hold's end, also those posted before it began; other posts
// are served meanwhile, and the poster's calls keep their order.
TEST(MainThreadQueue, AHeldPosterRunsItsCallsInOrderAfterTheHold) {
  RegisterMainThread();
  std::vector<std::string> order;  // main thread only
  TMainThreadPoster poster;
  const auto post = [&](const std::string& name) {
    std::thread worker([&] { poster.Post([&order, name] { order.push_back(name); }); });
    worker.join();
  };
  post("1");
  {
    TMainThreadPoster::THold outer(poster);
    {
      TMainThreadPoster::THold inner(poster);
      post("2");
      std::thread other([&] { PostToMainThread([&] { order.push_back("other"); }); });
      other.join();
      ProcessPendingMainThreadCalls();
      EXPECT_EQ(order, std::vector<std::string>{"other"});
    }
    ProcessPendingMainThreadCalls();
    EXPECT_EQ(order, std::vector<std::string>{"other"}) << "still held by the outer hold";
    post("3");
  }
  post("4");
  while (ProcessPendingMainThreadCalls() > 0) {
  }
  EXPECT_EQ(order, (std::vector<std::string>{"other", "1", "2", "3", "4"}));
}

}  // namespace
}  // namespace marten
