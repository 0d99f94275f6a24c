// Stopping a batch from inside its own handlers, handlers that throw, and a stop racing with a
// task that starts the next one.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "ConverterTestSupport.h"
#include "base/MainThreadQueue.h"
#include "support/LogCapture.h"

namespace marten::test {
namespace {

using ConverterStopTest = ConverterTest;

std::vector<int> TerminateOrder(const std::vector<TEventLog::TTerminate>& ends) {
  std::vector<int> order;
  for (const auto& e : ends) order.push_back(e.info.TaskIndex);
  return order;
}

enum class TEvent { Progress, Terminate };

struct TInHandlerCase {
  const char* name;
  int threads;   // StartTask's argument
  TEvent event;  // the handler that stops: a progress report of task 1, or the end of task 0
  int task1Written;  // 1 yes, 0 no, -1 either (it may or may not have started meanwhile)
};

// The handlers run in the main thread (the default), where the worker of a progress report
// waits for them: a Stop(true) there must neither wait for that worker nor lose the batch end.
TEST_F(ConverterStopTest, StopWithWaitFromAHandlerInTheMainThreadReturnsAndEndsTheBatch) {
  const TInHandlerCase cases[] = {
      {"progress, one thread", 1, TEvent::Progress, 1},
      {"progress, caller's thread", 0, TEvent::Progress, 1},
      {"terminate, one thread", 1, TEvent::Terminate, -1},
      {"terminate, caller's thread", 0, TEvent::Terminate, 0},
  };
  const TInputOptions slow = ReadAtNativeRate();
  for (const TInHandlerCase& c : cases) {
    SCOPED_TRACE(c.name);
    conv->ClearTasks();
    AddCopyTask(ShortVideo(1), std::string(c.name) + "-a");
    AddCopyTask(ShortVideo(4), std::string(c.name) + "-b", &slow);
    AddCopyTask(ShortVideo(1), std::string(c.name) + "-c");
    std::atomic<int> stops{0};
    std::atomic<bool> returned{false};
    std::thread::id stoppedOn;
    const auto stopOnce = [&] {
      if (stops++ > 0) return;
      stoppedOn = std::this_thread::get_id();
      conv->Stop(true);
      returned = true;
    };
    {
      std::lock_guard lock(events.mutex);
      events.progress.clear();
      events.terminate.clear();
    }
    conv->SetOnProgress([&](TCustomMediaConverter*, PProgressInfo info) {
      if (c.event == TEvent::Progress && info->TaskIndex == 1) stopOnce();
    });
    conv->SetOnTerminate([&](TCustomMediaConverter*, const TTerminateInfo& info) {
      {
        std::lock_guard lock(events.mutex);
        events.terminate.push_back({info, std::this_thread::get_id()});
      }
      if (c.event == TEvent::Terminate && info.TaskIndex == 0) stopOnce();
    });
    conv->StartTask(c.threads);
    ASSERT_TRUE(WaitUntil([&] { return events.BatchEnded(); }));
    EXPECT_TRUE(returned);
    EXPECT_EQ(stoppedOn, std::this_thread::get_id()) << "the handler ran in the main thread";

    const auto ends = events.Terminate();
    ASSERT_EQ(TerminateOrder(ends), (std::vector<int>{0, 1, 2, -1}));
    EXPECT_TRUE(ends[0].info.Finished);
    EXPECT_FALSE(ends[1].info.Finished) << "stopped before its end";
    EXPECT_FALSE(ends[1].info.Failed) << ends[1].info.ErrorMessage;
    EXPECT_FALSE(ends[2].info.Finished) << "never started";
    if (c.task1Written >= 0) {
      EXPECT_EQ(FileSize(dir.File(std::string(c.name) + "-b.mkv")) > 0, c.task1Written == 1);
    }
    EXPECT_EQ(FileSize(dir.File(std::string(c.name) + "-c.mkv")), 0);
    for (int task = 0; task < 3; ++task) EXPECT_FALSE(conv->Tasks().Get(task).Running()) << task;
  }
}

struct TThrowCase {
  const char* name;
  int threads;
  TEvent event;
  const char* line;
};

TEST_F(ConverterStopTest, AThrowingHandlerIsLoggedAndTheBatchGoesOn) {
  const TThrowCase cases[] = {
      {"progress, caller's thread", 0, TEvent::Progress, "Error occurs OnProgress: boom"},
      {"progress, one thread", 1, TEvent::Progress, "Error occurs OnProgress: boom"},
      {"terminate, caller's thread", 0, TEvent::Terminate, "Error occurs OnTerminate: boom"},
      {"terminate, one thread", 1, TEvent::Terminate, "Error occurs OnTerminate: boom"},
  };
  for (const TThrowCase& c : cases) {
    SCOPED_TRACE(c.name);
    TLogCapture log;
    conv->ClearTasks();
    {
      std::lock_guard lock(events.mutex);
      events.progress.clear();
      events.terminate.clear();
    }
    AddCopyTask(ShortVideo(1), std::string(c.name) + "-a");
    AddCopyTask(ShortVideo(1), std::string(c.name) + "-b");
    conv->SetOnProgress([&](TCustomMediaConverter*, PProgressInfo) {
      if (c.event == TEvent::Progress) throw std::runtime_error("boom");
    });
    conv->SetOnTerminate([&](TCustomMediaConverter*, const TTerminateInfo& info) {
      {
        std::lock_guard lock(events.mutex);
        events.terminate.push_back({info, std::this_thread::get_id()});
      }
      if (c.event == TEvent::Terminate) throw std::runtime_error("boom");
    });
    conv->StartTask(c.threads);
    ASSERT_TRUE(WaitUntil([&] { return events.BatchEnded(); }));
    const auto ends = events.Terminate();
    ASSERT_EQ(TerminateOrder(ends), (std::vector<int>{0, 1, -1}));
    EXPECT_TRUE(ends[0].info.Finished) << ends[0].info.ErrorMessage;
    EXPECT_TRUE(ends[1].info.Finished) << ends[1].info.ErrorMessage;
    EXPECT_TRUE(log.Contains(llError, c.line));
    EXPECT_NO_THROW(conv->ClearTasks()) << "the batch has ended";
  }
}

// Each task's progress reports come before its end, and the batch's end comes last, also when
// every one of them is posted to the main thread.
TEST_F(ConverterStopTest, EventsArriveInTheMainThreadInTheOrderTheyHappened) {
  conv->SetProgressInterval(100);
  std::vector<std::pair<char, TProgressInfo>> seen;  // main thread only
  bool elsewhere = false;
  conv->SetOnProgress([&](TCustomMediaConverter*, PProgressInfo info) {
    elsewhere |= !IsMainThread();
    seen.push_back({'p', *info});
  });
  conv->SetOnTerminate([&](TCustomMediaConverter*, const TTerminateInfo& info) {
    elsewhere |= !IsMainThread();
    TProgressInfo end;
    end.TaskIndex = info.TaskIndex;
    seen.push_back({'t', end});
    std::lock_guard lock(events.mutex);
    events.terminate.push_back({info, std::this_thread::get_id()});
  });
  for (const char* name : {"a", "b", "c"}) AddCopyTask(ShortVideo(2), name);
  conv->StartTask(2);
  ASSERT_TRUE(WaitUntil([&] { return events.BatchEnded(); }));
  EXPECT_FALSE(elsewhere);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().first, 't');
  EXPECT_EQ(seen.back().second.TaskIndex, -1);
  for (int task = 0; task < 3; ++task) {
    SCOPED_TRACE(task);
    int lastProgress = -1, end = -1;
    for (int i = 0; i < static_cast<int>(seen.size()); ++i) {
      if (seen[i].second.TaskIndex != task) continue;
      if (seen[i].first == 'p') lastProgress = i;
      if (seen[i].first == 't') end = i;
    }
    ASSERT_GE(lastProgress, 0);
    EXPECT_LT(lastProgress, end);
    EXPECT_EQ(seen[lastProgress].second.CurrentFileIndex, -1) << "the task's last report";
  }
}

// A host that stops the batch from its window waits in Stop(true) without its handlers running
// inside that call; the events of the stopped batch arrive afterwards, in order.
TEST_F(ConverterStopTest, StopWithWaitInTheMainThreadDeliversTheBatchsEventsAfterItReturns) {
  const TInputOptions slow = ReadAtNativeRate();
  AddCopyTask(ShortVideo(1), "a");
  AddCopyTask(ShortVideo(4), "b", &slow);
  AddCopyTask(ShortVideo(1), "c");
  bool inStop = false;      // main thread only
  int handlersInStop = 0;  // main thread only
  conv->SetOnProgress([&](TCustomMediaConverter*, PProgressInfo info) {
    handlersInStop += inStop ? 1 : 0;
    std::lock_guard lock(events.mutex);
    events.progress.push_back({*info, std::this_thread::get_id(), {}});
  });
  conv->SetOnTerminate([&](TCustomMediaConverter*, const TTerminateInfo& info) {
    handlersInStop += inStop ? 1 : 0;
    std::lock_guard lock(events.mutex);
    events.terminate.push_back({info, std::this_thread::get_id()});
  });
  conv->StartTask(1);
  ASSERT_TRUE(WaitUntil([&] { return events.SawProgressOf(1); }));
  inStop = true;
  conv->Stop(true);
  inStop = false;
  for (int task = 0; task < 3; ++task) EXPECT_FALSE(conv->Tasks().Get(task).Running()) << task;
  ASSERT_TRUE(WaitUntil([&] { return events.BatchEnded(); }));
  EXPECT_EQ(handlersInStop, 0);
  EXPECT_EQ(TerminateOrder(events.Terminate()), (std::vector<int>{0, 1, 2, -1}));
}

// A stop that lands while a finishing task starts the next one: the next task either never
// starts or is stopped; Stop(true) never returns with a task still running.
TEST_F(ConverterStopTest, StopRacingWithTheStartOfTheNextTaskIsNeverLost) {
  conv->SetTriggerEventInMainThread(false);
  conv->SetOnProgress(nullptr);
  const TInputOptions slow = ReadAtNativeRate();
  const std::string quick = ShortVideo(1);
  const std::string longer = ShortVideo(4);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    conv->ClearTasks();
    {
      std::lock_guard lock(events.mutex);
      events.terminate.clear();
    }
    AddCopyTask(quick, "a" + std::to_string(round));
    AddCopyTask(longer, "b" + std::to_string(round), &slow);
    conv->StartTask(1);
    // Spread the stop over the first task's run, so that some rounds meet its hand-over.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(round);
    while (std::chrono::steady_clock::now() < until) std::this_thread::yield();
    conv->Stop(true);
    EXPECT_FALSE(conv->Tasks().Get(0).Running());
    EXPECT_FALSE(conv->Tasks().Get(1).Running());
    ASSERT_TRUE(WaitUntil([&] { return events.BatchEnded(); }));
    const auto ends = events.Terminate();
    ASSERT_EQ(TerminateOrder(ends), (std::vector<int>{0, 1, -1}));
    EXPECT_FALSE(ends[1].info.Finished) << "the stop was lost";
  }
}

}  // namespace
}  // namespace marten::test
