#include <gtest/gtest.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>

#include "ConverterTestSupport.h"
#include "base/MainThreadQueue.h"
#include "codec/CodecLogger.h"
#include "probe/MediaProbe.h"

namespace marten::test {
namespace {

using ConverterRunTest = ConverterTest;
using Clock = std::chrono::steady_clock;

std::vector<int> TerminateOrder(const std::vector<TEventLog::TTerminate>& ends) {
  std::vector<int> order;
  for (const auto& e : ends) order.push_back(e.info.TaskIndex);
  return order;
}

// First and last progress report of a task.
std::pair<Clock::time_point, Clock::time_point> Span(const std::vector<TEventLog::TProgress>& all,
                                                     int task) {
  Clock::time_point first = Clock::time_point::max(), last = Clock::time_point::min();
  for (const auto& p : all) {
    if (p.info.TaskIndex != task) continue;
    first = std::min(first, p.at);
    last = std::max(last, p.at);
  }
  return {first, last};
}

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

TEST_F(ConverterRunTest, UnthreadedRunsEveryTaskInTheCaller) {
  AddCopyTask(ShortVideo(1), "a");
  ASSERT_EQ(conv->AddTask(ShortVideo(1)), 1);  // no output file
  AddCopyTask(ShortVideo(1), "c");
  conv->StartTask(0);

  const auto ends = events.Terminate();
  ASSERT_EQ(TerminateOrder(ends), (std::vector<int>{0, 1, 2, -1}));
  for (const auto& e : ends) EXPECT_EQ(e.thread, std::this_thread::get_id());
  EXPECT_TRUE(ends[0].info.Finished);
  EXPECT_FALSE(ends[0].info.Failed);
  EXPECT_FALSE(ends[1].info.Finished);
  EXPECT_TRUE(ends[1].info.Failed);
  EXPECT_EQ(ends[1].info.ErrorMessage, "At least one output file must be specified");
  EXPECT_TRUE(ends[2].info.Finished) << "the batch goes on after a failed task";
  EXPECT_TRUE(ends[3].info.Finished);
  EXPECT_FALSE(ends[3].info.Failed);
  EXPECT_EQ(ends[3].info.ErrorMessage, "");
  EXPECT_GT(FileSize(dir.File("a.mkv")), 0);
  EXPECT_GT(FileSize(dir.File("c.mkv")), 0);
}

TEST_F(ConverterRunTest, ATasksLogLinesNameTheTaskAndItsFile) {
  TCodecLogger& sink = TCodecLogger::Instance();
  std::mutex mutex;
  std::set<std::string> origins;  // of the "Stream mapping:" lines
  sink.SetTriggerEventInMainThread(false);
  sink.SetOnLog([&](const void*, uint32_t, TLogLevel, const std::string& text) {
    std::lock_guard lock(mutex);
    if (text == "Stream mapping:") origins.insert(TCodecLogger::LineOrigin());
  });
  conv->SetTriggerEventInMainThread(false);
  AddCopyTask(ShortVideo(1), "a");
  AddCopyTask(ShortVideo(2), "b");
  conv->StartTask(1);
  const bool ended = WaitUntil([&] { return events.BatchEnded(); });
  sink.SetOnLog(nullptr);
  sink.SetTriggerEventInMainThread(true);
  const std::string first = std::filesystem::path(ShortVideo(1)).filename().string();
  const std::string second = std::filesystem::path(ShortVideo(2)).filename().string();
  ASSERT_TRUE(ended);
  EXPECT_EQ(origins, (std::set<std::string>{"task 0 " + first, "task 1 " + second}));
}

TEST_F(ConverterRunTest, OneThreadRunsTasksOneAfterAnother) {
  conv->SetTriggerEventInMainThread(false);
  for (const char* name : {"a", "b", "c"}) AddCopyTask(ShortVideo(2), name);
  conv->StartTask(1);
  ASSERT_TRUE(WaitUntil([&] { return events.BatchEnded(); }));

  const auto ends = events.Terminate();
  EXPECT_EQ(TerminateOrder(ends), (std::vector<int>{0, 1, 2, -1}));
  for (const auto& e : ends) {
    EXPECT_TRUE(e.info.Finished) << e.info.TaskIndex << ": " << e.info.ErrorMessage;
    EXPECT_NE(e.thread, std::this_thread::get_id()) << "delivered from a thread of its own";
  }

  const auto progress = events.Progress();
  std::set<std::thread::id> workers;
  for (int task = 0; task < 3; ++task) {
    std::set<std::thread::id> threads;
    for (const auto& p : progress) {
      if (p.info.TaskIndex == task) threads.insert(p.thread);
    }
    ASSERT_EQ(threads.size(), 1u) << "task " << task << " reports from one worker";
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
    workers.insert(*threads.begin());
  }
  EXPECT_EQ(workers.size(), 3u) << "each task on a worker of its own";
  EXPECT_LT(Span(progress, 0).second, Span(progress, 1).first);
  EXPECT_LT(Span(progress, 1).second, Span(progress, 2).first);
}

TEST_F(ConverterRunTest, TwoThreadsRunTwoTasksAtOnce) {
  conv->SetTriggerEventInMainThread(false);
  conv->SetProgressInterval(100);
  const TInputOptions slow = ReadAtNativeRate();
  for (const char* name : {"a", "b", "c"}) AddCopyTask(ShortVideo(2), name, &slow);
  conv->StartTask(2);
  ASSERT_TRUE(WaitUntil([&] { return events.BatchEnded(); }));

  const auto progress = events.Progress();
  const auto [first0, last0] = Span(progress, 0);
  const auto [first1, last1] = Span(progress, 1);
  const auto [first2, last2] = Span(progress, 2);
  EXPECT_LT(first1, last0) << "tasks 0 and 1 run together";
  EXPECT_LT(first0, last1);
  EXPECT_GT(first2, std::min(last0, last1)) << "task 2 waits for one of them to end";
  EXPECT_EQ(events.Terminate().size(), 4u);
  EXPECT_EQ(events.Terminate().back().info.TaskIndex, -1);
}

TEST_F(ConverterRunTest, StopWithWaitDuringTheSecondTask) {
  const TInputOptions slow = ReadAtNativeRate();
  AddCopyTask(ShortVideo(1), "a");
  AddCopyTask(ShortVideo(4), "b", &slow);
  AddCopyTask(ShortVideo(1), "c");
  conv->StartTask(1);
  ASSERT_TRUE(WaitUntil([&] { return events.SawProgressOf(1); }));
  conv->Stop(true);
  ASSERT_TRUE(WaitUntil([&] { return events.BatchEnded(); }));

  const auto ends = events.Terminate();
  ASSERT_EQ(TerminateOrder(ends), (std::vector<int>{0, 1, 2, -1}));
  EXPECT_TRUE(ends[0].info.Finished);
  EXPECT_FALSE(ends[1].info.Finished);
  EXPECT_FALSE(ends[1].info.Failed) << ends[1].info.ErrorMessage;
  EXPECT_FALSE(ends[2].info.Finished);
  EXPECT_FALSE(ends[2].info.Failed);
  EXPECT_GT(FileSize(dir.File("b.mkv")), 0) << "the stopped output keeps what it wrote";
  EXPECT_EQ(FileSize(dir.File("c.mkv")), 0) << "nothing is written for the unstarted task";
  conv->ClearTasks();
  EXPECT_FALSE(FileExists(dir.File("c.mkv"))) << "an empty output is removed with its task";
  EXPECT_TRUE(FileExists(dir.File("b.mkv")));
}

TEST_F(ConverterRunTest, ProgressIntervalHasAFloor) {
  EXPECT_EQ(conv->ProgressInterval(), 500);
  conv->SetProgressInterval(50);
  EXPECT_EQ(conv->ProgressInterval(), 100);
  conv->SetProgressInterval(250);
  EXPECT_EQ(conv->ProgressInterval(), 250);
}

TEST_F(ConverterRunTest, ProgressThreadFollowsTheSetting) {
  for (const bool inMain : {true, false}) {
    SCOPED_TRACE(inMain);
    conv->ClearTasks();
    {
      std::lock_guard lock(events.mutex);
      events.progress.clear();
      events.terminate.clear();
    }
    conv->SetTriggerEventInMainThread(inMain);
    AddCopyTask(ShortVideo(1), inMain ? "main" : "worker");
    conv->StartTask(1);
    ASSERT_TRUE(WaitUntil([&] { return events.BatchEnded(); }));
    const auto progress = events.Progress();
    ASSERT_FALSE(progress.empty());
    for (const auto& p : progress) {
      EXPECT_EQ(p.thread == std::this_thread::get_id(), inMain);
    }
    EXPECT_EQ(progress.back().info.CurrentFileIndex, -1) << "the last report of a task";
  }
}

TEST_F(ConverterRunTest, WorkersRunAtTheChosenPriority) {
  EXPECT_EQ(conv->ThreadPriority(), tpNormal);
  conv->SetThreadPriority(tpLowest);
  conv->SetTriggerEventInMainThread(false);
  std::atomic<int> nice{-100};
  conv->SetOnProgress([&](TCustomMediaConverter*, PProgressInfo) {
    errno = 0;
    nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  });
  AddCopyTask(ShortVideo(1), "a");
  conv->StartTask(1);
  ASSERT_TRUE(WaitUntil([&] { return events.BatchEnded(); }));
  const int callerNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  EXPECT_EQ(nice.load(), std::min(19, callerNice + 10));
  EXPECT_EQ(callerNice, getpriority(PRIO_PROCESS, static_cast<id_t>(getpid())))
      << "the caller keeps its own";
}

TEST_F(ConverterRunTest, DurationLimitsTheOutputAndTheProgressTotal) {
  const std::string input = MakeMedia(
      "conv-video-40s.mkv", "-f lavfi -i testsrc=size=32x24:rate=2:duration=40 -c:v mpeg4");
  const int task = conv->AddTask(input);
  TOutputOptions out = CopyToMatroska();
  out.Duration = 30000000;
  ASSERT_TRUE(conv->SetOutputFile(task, dir.File("limited.mkv"), &out)) << conv->LastError();
  conv->StartTask(0);
  ASSERT_TRUE(events.BatchEnded());
  const auto progress = events.Progress();
  ASSERT_FALSE(progress.empty());
  for (const auto& p : progress) EXPECT_EQ(p.info.TotalDuration, 30000000);

  TMediaProbe probe;
  ASSERT_TRUE(probe.LoadFile(dir.File("limited.mkv")));
  TFileStreamInfo info;
  probe.GetFileStreamInfo(info);
  EXPECT_NEAR(info.Duration / 1e6, 30.0, 1.0);
}

TEST_F(ConverterRunTest, PauseStopsEventsAndProcessorUse) {
  conv->SetProgressInterval(100);
  const TInputOptions slow = ReadAtNativeRate();
  AddCopyTask(ShortVideo(4), "a", &slow);
  conv->StartTask(1);
  ASSERT_TRUE(WaitUntil([&] { return events.SawProgressOf(0); }));
  conv->Pause();
  WaitUntil([] { return false; }, 200);  // a report already on its way arrives meanwhile
  const size_t before = events.Progress().size();
  const double cpu = ProcessCpuSeconds();
  WaitUntil([] { return false; }, 1000);
  EXPECT_LT(ProcessCpuSeconds() - cpu, 0.1);
  EXPECT_EQ(events.Progress().size(), before) << "no progress while paused";
  EXPECT_FALSE(events.BatchEnded());

  conv->Resume();
  ASSERT_TRUE(WaitUntil([&] { return events.Progress().size() > before; }));
  ASSERT_TRUE(WaitUntil([&] { return events.BatchEnded(); }));
  EXPECT_TRUE(events.Terminate()[0].info.Finished);
}

TEST_F(ConverterRunTest, DestroyingARunningConverterStopsIt) {
  const TInputOptions slow = ReadAtNativeRate();
  AddCopyTask(ShortVideo(4), "a", &slow);
  AddCopyTask(ShortVideo(4), "b", &slow);
  conv->StartTask(2);
  ASSERT_TRUE(WaitUntil([&] { return events.SawProgressOf(0); }));
  const auto start = Clock::now();
  conv.reset();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
}

// Workers reach a derived class through the virtual Do* methods; once Shutdown returns none
// arrives, so a derived class may let its own parts go.
class TCountingConverter : public TMediaConverter {
 public:
  ~TCountingConverter() override { Shutdown(); }
  using TCustomMediaConverter::Shutdown;
  std::atomic<int> calls{0};

 protected:
  void DoProgress(TCustomTranscodeJob*, const TJobProgress&) override { ++calls; }
  void DoTerminate(TCustomTranscodeJob*) override { ++calls; }
};

TEST_F(ConverterRunTest, NoJobCallbackAfterShutdown) {
  TCountingConverter counting;
  ASSERT_TRUE(counting.LoadLibraries(dir.Path())) << counting.LastError();
  const TInputOptions slow = ReadAtNativeRate();
  const TOutputOptions out = CopyToMatroska();
  for (const char* name : {"a", "b"}) {
    const int task = counting.AddTask(ShortVideo(4), &slow);
    ASSERT_GE(task, 0) << counting.LastError();
    ASSERT_TRUE(counting.SetOutputFile(task, dir.File(std::string(name) + ".mkv"), &out));
  }
  counting.StartTask(2);
  ASSERT_TRUE(WaitUntil([&] { return counting.calls > 0; }));
  counting.Shutdown();
  const int calls = counting.calls;
  EXPECT_EQ(counting.TasksCount(), 0);
  WaitUntil([] { return false; }, 300);
  EXPECT_EQ(counting.calls, calls);
}

}  // namespace
}  // namespace marten::test
