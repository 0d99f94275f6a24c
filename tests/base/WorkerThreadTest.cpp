#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "base/MainThreadQueue.h"
#include "base/WorkerThread.h"

namespace marten {
namespace {

using namespace std::chrono_literals;

TEST(WorkerThread, JoinOnTheMainThreadServesTheThreadsCalls) {
  RegisterMainThread();
  std::thread::id ranOn;
  TWorkerThread worker;
  worker.Start([&] { InvokeInMainThread([&] { ranOn = std::this_thread::get_id(); }); });
  worker.Join();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_TRUE(worker.Finished());
  EXPECT_FALSE(worker.Running());
}

TEST(WorkerThread, WaitFinishedTimesOutWhileTheBodyRuns) {
  RegisterMainThread();
  std::atomic<bool> release{false};
  TWorkerThread worker;
  worker.Start([&] {
    while (!release) std::this_thread::sleep_for(1ms);
  });
  EXPECT_FALSE(worker.WaitFinished(30ms));
  EXPECT_FALSE(worker.Finished());
  release = true;
  EXPECT_TRUE(worker.WaitFinished(5000ms));
  EXPECT_TRUE(worker.Running());  // finished, but not joined yet
}

TEST(WorkerThread, ABodyMayFreeItsOwnThread) {
  RegisterMainThread();
  auto owned = std::make_unique<TWorkerThread>();
  std::atomic<bool> go{false};
  std::atomic<bool> after{false};
  owned->Start([&] {
    while (!go) std::this_thread::sleep_for(1ms);
    owned.reset();  // the object that runs this body goes; the thread is let go
    after = true;
  });
  go = true;
  EXPECT_TRUE(WaitServingMainThread([&] { return after.load(); }, 5000ms));
  EXPECT_EQ(owned, nullptr);
}

}  // namespace
}  // namespace marten
