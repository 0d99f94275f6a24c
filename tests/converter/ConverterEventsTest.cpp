// The hook and preview callbacks of a job turned into the component's events. The job's side is
// played here by calling its callbacks from a thread standing in for its worker.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "ConverterTestSupport.h"
#include "base/MainThreadQueue.h"
#include "codec/CodecLogger.h"
#include "support/LogCapture.h"

namespace marten::test {
namespace {

class ConverterEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterMainThread();
    ASSERT_TRUE(conv.LoadLibraries(dir.Path()));
    ASSERT_EQ(conv.AddTask(ShortVideo(1)), 0);
    ASSERT_EQ(conv.AddTask(ShortVideo(1)), 1);
    TOutputOptions out;
    out.VideoHook = true;
    ASSERT_TRUE(conv.SetOutputFile(1, dir.File("hooked.mkv"), &out)) << conv.LastError();
  }
  TTranscodeJob& Job(int task) { return conv.Tasks().Get(task); }

  // Runs call on a thread of its own, serving main-thread calls until it is done and what it
  // posted has arrived.
  static void OnWorker(const std::function<void()>& call) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      call();
      done = true;
    });
    WaitServingMainThread([&] { return done.load(); }, std::chrono::milliseconds(10000));
    worker.join();
    ProcessPendingMainThreadCalls();
  }

  TempDir dir;
  TTestConverter conv;
  TBitmap24 bitmap{8, 6};
};

TEST_F(ConverterEventsTest, HookRunsInTheWorkerAndHandsItsFlagsBack) {
  EXPECT_FALSE(Job(0).OnCustomHook) << "only tasks whose output asked for it";
  ASSERT_TRUE(Job(1).OnCustomHook);

  THookInfo seen;
  std::thread::id handlerThread;
  conv.SetOnCustomHook([&](TCustomMediaConverter* sender, PHookInfo info) {
    EXPECT_EQ(sender, &conv);
    seen = *info;
    handlerThread = std::this_thread::get_id();
    info->Bitmap->Fill(1, 2, 3);
    info->Update = false;
    info->StopHook = true;
  });
  bool update = true, stopHook = false;
  std::thread::id worker;
  OnWorker([&] {
    worker = std::this_thread::get_id();
    Job(1).OnCustomHook(&Job(1), bitmap, 7, 280000, update, stopHook);
  });
  EXPECT_EQ(handlerThread, worker) << "never through the main thread";
  EXPECT_EQ(seen.TaskIndex, 1);
  EXPECT_EQ(seen.Bitmap, &bitmap);
  EXPECT_EQ(seen.FrameNumber, 7);
  EXPECT_EQ(seen.PTS, 280000);
  EXPECT_TRUE(seen.Update);
  EXPECT_FALSE(seen.StopHook);
  EXPECT_FALSE(update);
  EXPECT_TRUE(stopHook);
  EXPECT_EQ(bitmap.Bits()[0], 1);
}

TEST_F(ConverterEventsTest, HookErrorIsLoggedAndDropsTheUpdate) {
  TLogCapture log;
  conv.SetOnCustomHook([](TCustomMediaConverter*, PHookInfo) { throw std::runtime_error("boom"); });
  bool update = true, stopHook = false;
  OnWorker([&] { Job(1).OnCustomHook(&Job(1), bitmap, 1, 0, update, stopHook); });
  EXPECT_FALSE(update);
  EXPECT_FALSE(stopHook);
  EXPECT_EQ(log.Lines(llError), std::vector<std::string>{"Error occurs OnCustomHook: boom"});
}

// In the main thread a picture arrives after the job has drawn the next one into its bitmap,
// so it travels as a copy of its own.
TEST_F(ConverterEventsTest, PreviewPicturesFollowTheMainThreadSetting) {
  for (const bool inMain : {true, false}) {
    SCOPED_TRACE(inMain);
    conv.SetTriggerEventInMainThread(inMain);
    TPreviewInfo seen;
    std::thread::id handlerThread;
    uint8_t firstByte = 0;
    conv.SetOnPreviewBitmap([&](TCustomMediaConverter*, const TPreviewInfo& info) {
      seen = info;
      handlerThread = std::this_thread::get_id();
      firstByte = info.Bitmap->Bits()[0];
    });
    std::thread::id worker;
    bitmap.Fill(10, 20, 30);
    OnWorker([&] {
      worker = std::this_thread::get_id();
      Job(0).OnPreviewBitmap(&Job(0), bitmap, 12, 1200000);
      bitmap.Fill(99, 99, 99);  // the job's next picture
    });
    EXPECT_EQ(handlerThread == std::this_thread::get_id(), inMain);
    EXPECT_EQ(handlerThread == worker, !inMain);
    EXPECT_EQ(seen.TaskIndex, 0);
    EXPECT_EQ(seen.Bitmap == &bitmap, !inMain);
    EXPECT_EQ(firstByte, 10);
    EXPECT_EQ(seen.FrameNumber, 12);
    EXPECT_EQ(seen.PTS, 1200000);
  }
}

// A main thread that serves nothing holds no worker up: its reports wait in the queue.
TEST_F(ConverterEventsTest, AWorkerNeverWaitsForTheMainThread) {
  std::vector<int> frames;  // main thread only
  conv.SetOnPreviewBitmap([&](TCustomMediaConverter*, const TPreviewInfo& info) {
    frames.push_back(info.FrameNumber);
  });
  std::vector<int64_t> times;  // main thread only
  conv.SetOnProgress([&](TCustomMediaConverter*, PProgressInfo info) {
    times.push_back(info->CurrentDuration);
  });
  std::thread worker([&] {
    for (int i = 1; i <= 3; ++i) {
      Job(0).OnPreviewBitmap(&Job(0), bitmap, i, i * 100000);
      TJobProgress progress;
      progress.timeUs = i * 100000;
      Job(0).OnProgress(&Job(0), progress);
    }
  });
  worker.join();
  EXPECT_TRUE(frames.empty());
  ProcessPendingMainThreadCalls();
  // Every report; of the pictures, the two that were waiting when the third came (the third is
  // left out rather than queued as one more copy of the frame).
  EXPECT_EQ(frames, (std::vector<int>{1, 2}));
  EXPECT_EQ(times, (std::vector<int64_t>{100000, 200000, 300000}));
}

// A report posted to the main thread runs before what was posted after it, also while another
// worker runs the same event in its own thread (holding the event's lock meanwhile).
TEST_F(ConverterEventsTest, APostedReportIsNotOvertakenByLaterPosts) {
  std::vector<std::string> order;  // main thread only
  std::atomic<bool> inside{false}, release{false};
  conv.SetOnProgress([&](TCustomMediaConverter*, PProgressInfo info) {
    if (IsMainThread()) {
      order.push_back("report " + std::to_string(info->CurrentDuration));
      return;
    }
    inside = true;
    // Bounded, so that a main thread stuck behind this handler fails the test, not hangs it.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!release && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
  });
  std::thread posting([&] {
    TJobProgress progress;
    progress.timeUs = 1;
    Job(0).OnProgress(&Job(0), progress);
  });
  posting.join();
  conv.SetTriggerEventInMainThread(false);
  std::thread running([&] {
    TJobProgress progress;
    progress.timeUs = 2;
    Job(1).OnProgress(&Job(1), progress);
  });
  while (!inside) std::this_thread::yield();
  PostToMainThread([&] {
    order.push_back("later post");
    release = true;
  });
  EXPECT_TRUE(WaitServingMainThread([&] { return release.load(); }, std::chrono::seconds(10)));
  running.join();
  ProcessPendingMainThreadCalls();
  EXPECT_EQ(order, (std::vector<std::string>{"report 1", "later post"}));
}

TEST_F(ConverterEventsTest, PreviewFlagsReachEveryTask) {
  EXPECT_EQ(Job(0).PreviewFlags(), 0);
  conv.SetPreview(true);
  EXPECT_EQ(Job(0).PreviewFlags(), 1);
  EXPECT_EQ(Job(1).PreviewFlags(), 1);
  conv.SetPreviewBitmap(true);
  EXPECT_EQ(Job(1).PreviewFlags(), 3);
  conv.SetPreview(false);
  EXPECT_EQ(Job(0).PreviewFlags(), 2);
  ASSERT_EQ(conv.AddTask(ShortVideo(1)), 2);
  EXPECT_EQ(Job(2).PreviewFlags(), 2) << "new tasks take the component's flags";
}

// A handler being replaced is never running: the replacement waits for it, serving the main
// thread meanwhile.
TEST_F(ConverterEventsTest, ReplacingAHandlerWaitsForTheRunningOne) {
  std::atomic<bool> inHandler{false}, release{false};
  conv.SetTriggerEventInMainThread(false);
  conv.SetOnPreviewBitmap([&](TCustomMediaConverter*, const TPreviewInfo&) {
    inHandler = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    inHandler = false;
  });
  std::thread worker([&] { Job(0).OnPreviewBitmap(&Job(0), bitmap, 1, 0); });
  while (!inHandler) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    release = true;
  });
  conv.SetOnPreviewBitmap(nullptr);
  EXPECT_FALSE(inHandler);
  worker.join();
  releaser.join();
}

}  // namespace
}  // namespace marten::test
