// Batches far longer than the descriptor limit: only a few waiting tasks keep their files open,
// the others are parked and open them again when they start.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "ConverterTestSupport.h"
#include "support/DescriptorLimit.h"

namespace marten::test {
namespace {

using BigBatchTest = ConverterTest;

// Every task once, in order, then the batch end.
void ExpectEveryTaskEndedOnce(const std::vector<TEventLog::TTerminate>& ends, int tasks) {
  ASSERT_EQ(static_cast<int>(ends.size()), tasks + 1);
  std::set<int> seen;
  for (int i = 0; i < tasks; ++i) seen.insert(ends[i].info.TaskIndex);
  EXPECT_EQ(static_cast<int>(seen.size()), tasks);
  EXPECT_EQ(*seen.begin(), 0);
  EXPECT_EQ(*seen.rbegin(), tasks - 1);
  EXPECT_EQ(ends.back().info.TaskIndex, -1);
}

TEST_F(BigBatchTest, TwoHundredTasksRunWithinFortyDescriptorsToSpare) {
  const std::string input = ShortVideo(1);
  constexpr int kTasks = 200;
  const int before = OpenDescriptors();
  TDescriptorLimit limit(before + 40);
  ASSERT_TRUE(limit.Ok());
  for (int i = 0; i < kTasks; ++i) {
    const int task = conv->AddTask(input);
    ASSERT_EQ(task, i) << conv->LastError();
    const TOutputOptions out = CopyToMatroska();
    ASSERT_TRUE(conv->SetOutputFile(task, dir.File(std::to_string(i) + ".mkv"), &out))
        << i << ": " << conv->LastError();
  }
  // Two for each of the few waiting tasks that keep their files, a few for the libraries.
  EXPECT_LE(OpenDescriptors(), before + 20) << "waiting tasks hold their files";
  EXPECT_EQ(conv->TaskProbe(0, 0)->VideoStreamCount(), 1) << "a parked task's probe still reads";
  EXPECT_EQ(conv->TaskProbe(0, 0)->FileName(), input);

  conv->StartTask(2);
  ASSERT_TRUE(WaitUntil([&] { return events.BatchEnded(); }, 300000));
  const auto ends = events.Terminate();
  ExpectEveryTaskEndedOnce(ends, kTasks);
  for (const auto& e : ends) {
    EXPECT_TRUE(e.info.Finished && !e.info.Failed)
        << e.info.TaskIndex << ": " << e.info.ErrorMessage;
  }
  for (int i = 0; i < kTasks; ++i) EXPECT_GT(FileSize(dir.File(std::to_string(i) + ".mkv")), 0);
}

struct TDamageCase {
  const char* name;
  // Done to the first task's input after the batch was set up, before it starts.
  std::function<void(const std::string& input)> damage;
};

// The task fails as AddTask would refuse the file now.
TEST_F(BigBatchTest, AParkedTaskWhoseInputChangedFailsAtItsStartAndLeavesNoFile) {
  const auto addTaskRefusal = [&](const std::string& input) {
    TMediaConverter other;
    other.LoadLibraries(dir.Path());
    EXPECT_EQ(other.AddTask(input), -1);
    return other.LastError();
  };
  const TDamageCase cases[] = {
      {"removed", [](const std::string& input) { std::filesystem::remove(input); }},
      {"not media any more",
       [](const std::string& input) {
         std::filesystem::remove(input);
         std::ofstream(input) << "plain text, no container";
       }},
  };
  constexpr int kTasks = 24;
  for (const TDamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    conv->ClearTasks();
    {
      std::lock_guard lock(events.mutex);
      events.terminate.clear();
    }
    for (int i = 0; i < kTasks; ++i) {
      const std::string input = dir.File("in-" + std::to_string(i) + ".mkv");
      std::filesystem::copy_file(ShortVideo(1), input,
                                 std::filesystem::copy_options::overwrite_existing);
      AddCopyTask(input, "out-" + std::to_string(i));
    }
    ASSERT_TRUE(conv->Tasks().Get(0).Parked());
    ASSERT_TRUE(FileExists(dir.File("out-0.mkv"))) << "the name stays taken while parked";
    c.damage(dir.File("in-0.mkv"));

    conv->StartTask(1);
    ASSERT_TRUE(WaitUntil([&] { return events.BatchEnded(); }, 120000));
    const auto ends = events.Terminate();
    ExpectEveryTaskEndedOnce(ends, kTasks);
    EXPECT_EQ(ends[0].info.TaskIndex, 0);
    EXPECT_TRUE(ends[0].info.Failed);
    EXPECT_EQ(ends[0].info.ErrorMessage, addTaskRefusal(dir.File("in-0.mkv")));
    EXPECT_FALSE(FileExists(dir.File("out-0.mkv")));
    for (int i = 1; i < kTasks; ++i) {
      EXPECT_TRUE(ends[i].info.Finished) << i << ": " << ends[i].info.ErrorMessage;
      EXPECT_GT(FileSize(dir.File("out-" + std::to_string(i) + ".mkv")), 0) << i;
    }
  }
}

TEST_F(BigBatchTest, OutputsAddedToParkedTasksAndTasksNeverStartedBehaveAsOpenOnes) {
  constexpr int kTasks = 20;
  const std::string input = ShortVideo(1);
  for (int i = 0; i < kTasks; ++i) ASSERT_EQ(conv->AddTask(input), i) << conv->LastError();
  ASSERT_TRUE(conv->Tasks().Get(0).Parked());
  const TOutputOptions out = CopyToMatroska();
  for (int i = 0; i < kTasks; ++i) {
    ASSERT_TRUE(conv->SetOutputFile(i, dir.File(std::to_string(i) + ".mkv"), &out))
        << i << ": " << conv->LastError();
  }
  // A second output of a parked task.
  ASSERT_TRUE(conv->Tasks().Get(0).Parked());
  ASSERT_TRUE(conv->SetOutputFile(0, dir.File("0-second.mkv"), &out)) << conv->LastError();

  // Cleared without a start: no empty file stays, parked or not.
  conv->ClearTasks();
  for (const char* name : {"0.mkv", "0-second.mkv", "1.mkv", "19.mkv"})
    EXPECT_FALSE(FileExists(dir.File(name))) << name;

  // Stopped while the first task runs: the parked ones end unstarted and leave nothing.
  const TInputOptions slow = ReadAtNativeRate();
  AddCopyTask(ShortVideo(4), "slow", &slow);
  for (int i = 1; i < kTasks; ++i) AddCopyTask(input, std::to_string(i));
  ASSERT_TRUE(conv->Tasks().Get(1).Parked());
  conv->StartTask(1);
  ASSERT_TRUE(WaitUntil([&] { return events.SawProgressOf(0); }));
  conv->Stop(true);
  ASSERT_TRUE(WaitUntil([&] { return events.BatchEnded(); }));
  ExpectEveryTaskEndedOnce(events.Terminate(), kTasks);
  conv->ClearTasks();
  for (int i = 1; i < kTasks; ++i) EXPECT_FALSE(FileExists(dir.File(std::to_string(i) + ".mkv")));

  // Both outputs of a task that was parked are written.
  {
    std::lock_guard lock(events.mutex);
    events.terminate.clear();
  }
  for (int i = 0; i < kTasks; ++i) AddCopyTask(input, std::to_string(i));
  ASSERT_TRUE(conv->Tasks().Get(0).Parked());
  ASSERT_TRUE(conv->SetOutputFile(0, dir.File("0-second.mkv"), &out)) << conv->LastError();
  conv->StartTask(1);
  ASSERT_TRUE(WaitUntil([&] { return events.BatchEnded(); }, 120000));
  ExpectEveryTaskEndedOnce(events.Terminate(), kTasks);
  EXPECT_GT(FileSize(dir.File("0.mkv")), 0);
  EXPECT_GT(FileSize(dir.File("0-second.mkv")), 0);
}

// Each task fails at its start and asks for the next: the chain must not nest task by task
// (it ran out of stack after some thousands).
TEST_F(BigBatchTest, ThousandsOfTasksFailingInARowDoNotNest) {
  const std::string input = dir.File("gone.mkv");
  std::filesystem::copy_file(ShortVideo(1), input);
  constexpr int kTasks = 3000;
  for (int i = 0; i < kTasks; ++i) {
    const int task = conv->AddTask(input);
    ASSERT_EQ(task, i) << conv->LastError();
    const TOutputOptions out = CopyToMatroska();
    ASSERT_TRUE(conv->SetOutputFile(task, dir.File(std::to_string(i) + ".mkv"), &out));
  }
  std::filesystem::remove(input);
  {
    // The chain runs in this thread; a small stack shows nesting with few tasks.
    TStackLimit limit(1 << 20);
    ASSERT_TRUE(limit.Ok());
    conv->StartTask(1);
    ASSERT_TRUE(WaitUntil([&] { return events.BatchEnded(); }, 120000));
  }
  const auto ends = events.Terminate();
  ExpectEveryTaskEndedOnce(ends, kTasks);
  int failed = 0;
  for (const auto& e : ends) failed += e.info.Failed ? 1 : 0;
  EXPECT_GE(failed, kTasks - 8) << "the tasks that kept their files open may still run";
}

}  // namespace
}  // namespace marten::test
