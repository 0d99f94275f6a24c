/*
 * Exercises the converter's task list through the ConverterTest fixture, which supplies conv, a
 * scratch dir and the recorded events. AddTask probes an input and returns its index, or -1 with
 * LastError set, and SetOutputFile attaches outputs to a task. StartTask runs a batch whose end is
 * a terminate notification with TaskIndex -1. From StartTask until ClearTasks every list-changing
 * call throws std::runtime_error, and bad task indexes throw std::out_of_range.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "ConverterTestSupport.h"
#include "codec/CodecLoader.h"
#include "probe/MediaProbe.h"

namespace marten::test {
namespace {

using TaskListTest = ConverterTest;

// The "Cannot %s while working." error of an operation, or "" when it did not raise.
template <typename F>
std::string WorkingError(F&& call) {
  // Only std::runtime_error and its subclasses are caught, so a std::out_of_range from a bad index
  // still escapes and fails the test.
  try {
    call();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST_F(TaskListTest, TasksKeepProbesAndRecordCopies) {
  EXPECT_EQ(TMediaConverter::Version(), "3.3");
  EXPECT_EQ(conv->Probe().StreamCount(), -1) << "the own probe belongs to no task";

  TInputOptions in;
  in.ExtOptions = "itsoffset=0";
  const int first = conv->AddTask(VideoWithAudio(), &in);
  const int second = conv->AddTask(ShortVideo(1));
  ASSERT_EQ(first, 0) << conv->LastError();
  ASSERT_EQ(second, 1) << conv->LastError();
  EXPECT_EQ(conv->TasksCount(), 2);

  // The task keeps its own copy of the options record, with FileName set from the AddTask
  // argument; a task added without options stores none.
  const TInputOptions* stored = conv->Tasks().Get(0).InputOptions(0);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->FileName, VideoWithAudio()) << "filled from the argument";
  EXPECT_EQ(stored->ExtOptions, "itsoffset=0");
  EXPECT_EQ(conv->Tasks().Get(1).InputOptions(0), nullptr);

  TMediaProbe* probe = conv->TaskProbe(0, 0);
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->StreamCount(), 2);
  EXPECT_EQ(probe->FileName(), VideoWithAudio());
  // An input index past the task's inputs gives nullptr, unlike a task index past the list, which
  // throws.
  EXPECT_EQ(conv->TaskProbe(0, 1), nullptr);
  EXPECT_EQ(conv->TaskProbe(1, 0)->StreamCount(), 1);
  EXPECT_EQ(conv->Probe().StreamCount(), -1);
  // Loading the converter's own probe leaves the task probes alone.
  ASSERT_TRUE(conv->Probe().LoadFile(ShortVideo(1)));

  conv->RemoveTask(0);
  EXPECT_EQ(conv->TasksCount(), 1);
  EXPECT_EQ(conv->TaskProbe(0, 0)->FileName(), ShortVideo(1)) << "later tasks move down";
  EXPECT_THROW(conv->TaskProbe(1, 0), std::out_of_range);
  EXPECT_THROW(conv->SetOutputFile(5, dir.File("x.mkv")), std::out_of_range);
  EXPECT_THROW(conv->RemoveTask(-1), std::out_of_range);
}

// A probe reads a job's open input without owning it: freeing the probe leaves the job able to
// run. The task's own probe keeps a copy of what it read, readable after the run closed the file.
TEST_F(TaskListTest, ProbeOfAJobsInputIsBorrowed) {
  const int task = AddCopyTask(ShortVideo(1), "a");
  TTranscodeJob& job = conv->Tasks().Get(task);
  TMediaProbe* taskProbe = conv->TaskProbe(task, 0);
  // The task probe opened its own context, so it differs from the job's input context.
  EXPECT_NE(taskProbe->FormatContext(), job.InputContext(0));
  const std::string infoText = taskProbe->FileInfoText();
  EXPECT_NE(infoText.find("Stream #0"), std::string::npos) << infoText;
  {
    // The probe only borrows the context: after it is destroyed the job's input still reports its
    // single stream and can run.
    TMediaProbe probe;
    probe.AttachFormatContext(job.InputContext(0));
    EXPECT_EQ(probe.VideoStreamCount(), 1);
  }
  EXPECT_EQ(job.InputContext(0)->nb_streams, 1u);
  conv->StartTask(0);
  ASSERT_TRUE(events.BatchEnded());
  EXPECT_TRUE(events.Terminate()[0].info.Finished) << events.Terminate()[0].info.ErrorMessage;
  EXPECT_GT(FileSize(dir.File("a.mkv")), 0);
  EXPECT_EQ(taskProbe->FileInfoText(), infoText);
}

TEST_F(TaskListTest, AddTaskFailures) {
  const std::string missing = dir.File("missing.mkv");
  // A missing file is not added; LastError is the path followed by the system's message.
  EXPECT_EQ(conv->AddTask(missing), -1);
  EXPECT_EQ(conv->LastError(), missing + ": No such file or directory");

  TInputOptions in;
  in.ExtOptions = "ar=8000<CRLF>r=fast";
  // A bad value in the input option lines fails the whole AddTask, so no task is kept.
  EXPECT_EQ(conv->AddTask(ShortVideo(1), &in), -1);
  EXPECT_EQ(conv->LastError(), "Incorrect frame rate");
  EXPECT_EQ(conv->TasksCount(), 0);

  // ClearTasks also resets LastError.
  conv->ClearTasks();
  EXPECT_EQ(conv->LastError(), "");
}

TEST_F(TaskListTest, MissingLibrariesAreReported) {
  // The check hook returns an error text for a library, or empty text for none; here only avfilter
  // fails.
  CodecLoader::SetLibraryCheck([](TCodecLibrary lib) {
    return lib == clAVFilter ? std::string("not here") : std::string();
  });
  // Unloading the engine's libraries makes the new converter load them itself, so the hook is
  // consulted.
  CodecLoader::UnloadSet(EngineLibraries());
  TMediaConverter other;
  EXPECT_FALSE(other.LoadLibraries(dir.Path()));
  EXPECT_EQ(other.LastError(), "Load library " + dir.Path() + "/libavfilter.so.8 error: not here");
  CodecLoader::SetLibraryCheck(nullptr);
  // With the hook removed, the same folder loads.
  EXPECT_TRUE(other.LoadLibraries(dir.Path()));
}

TEST_F(TaskListTest, TwentyOutputFilesAtMost) {
  const int task = conv->AddTask(ShortVideo(1));
  ASSERT_EQ(task, 0);
  const TOutputOptions out = CopyToMatroska();
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(conv->SetOutputFile(task, dir.File("out" + std::to_string(i) + ".mkv"), &out))
        << i << ": " << conv->LastError();
  }
  // The 21st output is refused before its file is created.
  EXPECT_FALSE(conv->SetOutputFile(task, dir.File("out20.mkv"), &out));
  EXPECT_EQ(conv->LastError(), "max output files 20 reached");
  EXPECT_FALSE(FileExists(dir.File("out20.mkv")));
}

TEST_F(TaskListTest, OutputFailuresKeepTheTask) {
  const int task = conv->AddTask(ShortVideo(1));
  TOutputOptions out = CopyToMatroska();
  out.ExtOptions = "aspect=wide";
  // An unparsable aspect option fails SetOutputFile with the parser's message.
  EXPECT_FALSE(conv->SetOutputFile(task, dir.File("a.mkv"), &out));
  EXPECT_EQ(conv->LastError(), "Incorrect aspect ratio specification.");

  const std::string unwritable = dir.File("no/such/folder/b.mkv");
  out = CopyToMatroska();
  out.GopSize = 12;
  // Opening the file fails, yet the task keeps output slot 0 with its stored copy reset to
  // defaults.
  EXPECT_FALSE(conv->SetOutputFile(task, unwritable, &out));
  EXPECT_NE(conv->LastError().find(unwritable), std::string::npos) << conv->LastError();
  const TTranscodeJob& job = conv->Tasks().Get(task);
  ASSERT_NE(job.OutputOptions(0), nullptr);
  EXPECT_EQ(job.OutputOptions(0)->GopSize, -1) << "the stored copy is reset";
  EXPECT_EQ(job.OutputOptions(0)->FileName, "");

  // The next success fills that same slot 0 rather than adding slot 1.
  ASSERT_TRUE(conv->SetOutputFile(task, dir.File("c.mkv"), &out)) << conv->LastError();
  EXPECT_EQ(job.OutputOptions(0)->FileName, dir.File("c.mkv")) << "filled from the argument";
  EXPECT_EQ(job.OutputOptions(0)->GopSize, 12);
  EXPECT_EQ(job.OutputOptions(1), nullptr);
  conv->StartTask(0);
  const auto ends = events.Terminate();
  // There is one notification for the task and a final one for the batch.
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_TRUE(ends[0].info.Finished);
  EXPECT_FALSE(ends[0].info.Failed) << ends[0].info.ErrorMessage;
  EXPECT_GT(FileSize(dir.File("c.mkv")), 0);
}

TEST_F(TaskListTest, ListIsLockedFromStartUntilCleared) {
  AddCopyTask(ShortVideo(1), "a");
  conv->StartTask(0);
  ASSERT_TRUE(events.BatchEnded());
  // The batch has ended, yet every list-changing call still throws until ClearTasks.
  EXPECT_EQ(WorkingError([&] { conv->AddTask(ShortVideo(1)); }), "Cannot AddTask while working.");
  EXPECT_EQ(WorkingError([&] { conv->SetOutputFile(0, dir.File("b.mkv")); }),
            "Cannot SetOutputFile while working.");
  EXPECT_EQ(WorkingError([&] { conv->RemoveTask(0); }), "Cannot RemoveTask while working.");
  EXPECT_EQ(WorkingError([&] { conv->StartTask(1); }), "Cannot StartTask while working.");
  EXPECT_EQ(conv->TasksCount(), 1);

  // ClearTasks empties the list and unlocks it, so the next task gets index 0 again.
  conv->ClearTasks();
  EXPECT_EQ(conv->TasksCount(), 0);
  EXPECT_EQ(conv->AddTask(ShortVideo(1)), 0);
}

TEST_F(TaskListTest, ClearTasksWaitsForTheFinalNotification) {
  // Reading at native rate keeps the batch running long enough for ClearTasks to meet it.
  TInputOptions slow = ReadAtNativeRate();
  AddCopyTask(ShortVideo(2), "a", &slow);
  conv->StartTask(1);
  // Calling ClearTasks while the batch runs throws; only after the final notification does it
  // succeed.
  EXPECT_EQ(WorkingError([&] { conv->ClearTasks(); }), "Cannot ClearTasks while working.");
  ASSERT_TRUE(WaitUntil([&] { return events.BatchEnded(); }));
  conv->ClearTasks();
}

// A host clears the list from its final terminate handler in threaded runs.
TEST_F(TaskListTest, FinalHandlerMayClearTheList) {
  std::atomic<bool> cleared{false};
  conv->SetOnTerminate([&](TCustomMediaConverter* sender, const TTerminateInfo& info) {
    // Per-task notifications are skipped; only the final one, with TaskIndex -1, clears the list
    // from inside the handler.
    if (info.TaskIndex != -1) return;
    sender->ClearTasks();
    cleared = true;
  });
  AddCopyTask(ShortVideo(1), "a");
  AddCopyTask(ShortVideo(1), "b");
  conv->StartTask(1);
  ASSERT_TRUE(WaitUntil([&] { return cleared.load(); }));
  EXPECT_EQ(conv->TasksCount(), 0);
  // Removing the handler keeps later batches from clearing the list.
  conv->SetOnTerminate(nullptr);
  EXPECT_GE(conv->AddTask(ShortVideo(1)), 0);
}

TEST_F(TaskListTest, StopWithoutARunningBatchChangesNothing) {
  AddCopyTask(ShortVideo(1), "a");
  // Stop with no batch running raises no notification and does not prevent the next start.
  conv->Stop(true);
  EXPECT_TRUE(events.Terminate().empty());
  conv->StartTask(0);
  ASSERT_EQ(events.Terminate().size(), 2u);
  EXPECT_TRUE(events.Terminate()[0].info.Finished) << "the task could still run";
  // After the batch has ended, Stop adds no notification.
  conv->Stop(true);
  EXPECT_EQ(events.Terminate().size(), 2u);
}

TEST_F(TaskListTest, NoTaskEndsTheBatchAtOnce) {
  // With an empty list the batch ends at once with only the final notification; ClearTasks then
  // unlocks the list.
  conv->StartTask(0);
  ASSERT_EQ(events.Terminate().size(), 1u);
  EXPECT_EQ(events.Terminate()[0].info.TaskIndex, -1);
  conv->ClearTasks();
}

}  // namespace
}  // namespace marten::test
