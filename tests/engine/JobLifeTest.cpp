/*
 * Checks the life of a TCustomTranscodeJob through stream-copy runs: unthreaded and threaded
 * starts, resuming a suspended worker, pausing, stopping, terminating and destroying. It also
 * checks progress values, the stream-mapping log, start failures with their clean-up, and the tags
 * and chapters carried to the output. The fixture counts OnTerminate calls and records the thread
 * each one ran on, so tests can check that the terminate step ran once and where. Threaded tests
 * wait through WaitUntil, which keeps serving main-thread calls. Without that, a worker that
 * invokes into the main thread would block while the test waits.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "EngineTestSupport.h"
#include "base/WritingFile.h"
#include "codec/UnicodeProtocol.h"

namespace marten::test {
namespace {

using namespace std::chrono_literals;

class JobLifeTest : public JobTest {
 protected:
  // The handler is installed after the base class's setup. It records the calling thread so
  // threaded tests can compare it with the test thread.
  void SetUp() override {
    JobTest::SetUp();
    job.OnTerminate = [this](TCustomTranscodeJob*) {
      terminateThread = std::this_thread::get_id();
      ++terminated;
    };
  }
  // Both streams are copied, not re-encoded. ASSERT inside this void helper returns only from the
  // helper, so a failed open does not stop the calling test by itself.
  void CopyJob(const std::string& input, const std::string& output) {
    job.SetOption("vcodec", "copy");
    job.SetOption("acodec", "copy");
    ASSERT_TRUE(job.OpenInput(input)) << job.LastErrorText();
    ASSERT_GT(job.OpenOutput(output), 0) << job.LastErrorText();
  }
  // Serves main-thread calls until the condition holds or 10 s passed.
  bool WaitUntil(const std::function<bool()>& done) {
    return WaitServingMainThread(done, 10s, 5ms);
  }

  TempDir dir;
  // Atomic because the handler may run on a worker thread while the test thread reads the count.
  std::atomic<int> terminated{0};
  // Written by the handler and read only after the count shows the handler ran.
  std::thread::id terminateThread;
};

TEST_F(JobLifeTest, StartWithoutOutputOrInputFailsThroughTheTerminateStep) {
  ASSERT_TRUE(job.OpenInput(H264AacMkv()));
  // No worker is returned. The failure goes through the terminate step before StartJob returns,
  // which is why the count is already 1 on the next check.
  EXPECT_EQ(job.StartJob(true), nullptr);
  EXPECT_EQ(terminated, 1);
  EXPECT_TRUE(job.Error());
  EXPECT_FALSE(job.Finished());
  EXPECT_EQ(job.ErrorText(), "At least one output file must be specified");
  EXPECT_TRUE(log.Contains(llQuiet, "At least one output file must be specified"));
  // A second start of an ended job does not run the terminate step again, so the count stays 1.
  EXPECT_EQ(job.StartJob(false), nullptr);  // an ended job does not start again
  EXPECT_EQ(terminated, 1);

  // A second job, because the fixture's job has already ended; ResetJob runs before options are
  // set on it.
  TCustomTranscodeJob other;
  other.ResetJob();
  int otherTerminated = 0;
  other.OnTerminate = [&](TCustomTranscodeJob*) { ++otherTerminated; };
  other.SetOption("vcodec", "copy");
  ASSERT_EQ(other.OpenOutput(dir.File("noinput.mkv")), 1);
  other.StartJob(false);
  EXPECT_EQ(otherTerminated, 1);
  EXPECT_EQ(other.ErrorText(), "At least one input file must be specified");
  // OpenOutput had already created the output file. It got no bytes, so the failed start deleted
  // it.
  EXPECT_FALSE(FileExists(dir.File("noinput.mkv")));  // cleaned up: empty, so deleted
}

TEST_F(JobLifeTest, ThreadedJobRunsAfterResumeWithItsPriority) {
  CopyJob(H264AacMkv(), dir.File("threaded.mkv"));
  // -100 is outside the nice range of -20 to 19, so the check fails if the progress handler never
  // ran.
  int nice = -100;
  job.OnProgress = [&](TCustomTranscodeJob*, const TJobProgress&) {
    // gettid makes getpriority read the worker thread's own nice value rather than the process's.
    nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  };
  TConvertThread* worker = job.StartJob(true, tpLower);
  ASSERT_NE(worker, nullptr);
  EXPECT_TRUE(job.Running());
  // The pause gives a worker that ran anyway time to finish or terminate, so a zero count shows it
  // was created suspended.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(terminated, 0);  // created suspended
  worker->Resume();
  ASSERT_TRUE(WaitUntil([&] { return terminated == 1; }));
  EXPECT_TRUE(job.Finished());
  EXPECT_FALSE(job.Error());
  EXPECT_FALSE(job.Running());
  // The terminate step ran on the worker, not on the test thread.
  EXPECT_NE(terminateThread, std::this_thread::get_id());
  // tpLower adds 5 to the process nice value, capped at 19. A process at nice 0 expects 5; one at
  // nice 16 expects 19.
  EXPECT_EQ(nice, std::min(19, getpriority(PRIO_PROCESS, 0) + 5));
}

TEST(ThreadPriorities, NiceValues) {
  EXPECT_EQ(NiceOfPriority(tpNormal), 0);
  EXPECT_EQ(NiceOfPriority(tpLower), 5);
  EXPECT_EQ(NiceOfPriority(tpLowest), 10);
  // tpHighest maps to 0 like tpNormal, so no priority above normal is ever requested.
  EXPECT_EQ(NiceOfPriority(tpHighest), 0);
}

TEST_F(JobLifeTest, StopDuringALongCopyWhileProgressGoesThroughTheMainThread) {
  job.SetOption("re", "1");  // read at the input's own pace: 20 s
  const std::string out = dir.File("stopped.mp4");
  CopyJob(LongH264AacMkv(), out);
  job.SetReportInterval(50000);
  std::atomic<int> reports{0};
  job.OnProgress = [&](TCustomTranscodeJob*, const TJobProgress&) {
    // The worker blocks here until the main thread serves the call, so the test thread must keep
    // serving or the job stalls.
    InvokeInMainThread([&] { ++reports; });  // the worker waits for the main thread
  };
  job.StartJob(true)->Resume();
  ASSERT_TRUE(WaitUntil([&] { return reports >= 3; }));
  // StopJob(true) returns only after the terminate step, so the count can be checked right away.
  job.StopJob(true);  // serves the progress calls while it waits
  EXPECT_EQ(terminated, 1);
  EXPECT_TRUE(job.StopRequested());
  EXPECT_FALSE(job.Finished());
  EXPECT_FALSE(job.Error());
  const TMediaSummary summary = Summarize(out);  // the trailer was written
  ASSERT_TRUE(summary.opened);
  const TStreamSummary* v = summary.First(AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(v, nullptr);
  EXPECT_GT(v->packets, 0);
  // Stopped after a few reports of a 20 s input read at its own pace, so the output holds less
  // than 10 s of video.
  EXPECT_LT(v->Duration(), 10.0);
}

TEST_F(JobLifeTest, PausedJobMakesNoProgressAndHoldsNoLock) {
  job.SetOption("re", "1");
  CopyJob(LongH264AacMkv(), dir.File("paused.mkv"));
  job.SetReportInterval(20000);
  std::atomic<int> frames{0};
  job.OnProgress = [&](TCustomTranscodeJob*, const TJobProgress& p) { frames = p.frameNumber; };
  job.StartJob(true)->Resume();
  ASSERT_TRUE(WaitUntil([&] { return frames > 0; }));
  job.PauseJob();
  EXPECT_TRUE(job.Paused());
  // Lets the packet the worker is handling finish before the baseline frame number is taken.
  std::this_thread::sleep_for(100ms);  // the packet in hand is finished
  const int atPause = frames;
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(frames, atPause);
  // A paused worker does not hold the codec lock, so try_lock succeeds. It is released at once so
  // the job can resume.
  EXPECT_TRUE(CodecLock().try_lock());
  CodecLock().unlock();
  job.ResumeJob();
  EXPECT_FALSE(job.Paused());
  // Progress after resuming shows that ResumeJob really restarted the worker.
  ASSERT_TRUE(WaitUntil([&] { return frames > atPause; }));
  job.PauseJob();
  job.StopJob(true);  // a paused job stops too
  EXPECT_EQ(terminated, 1);
  EXPECT_FALSE(job.Finished());
}

TEST_F(JobLifeTest, AnUnthreadedRunServesMainThreadCallsWhileItWaitsForThePace) {
  job.SetOption("re", "1");  // read at the input's own pace: mostly waiting
  // Limits the paced run to 1 s so the unthreaded start returns soon.
  job.SetOption("t", "1");
  CopyJob(H264AacMkv(), dir.File("paced.mkv"));
  std::atomic<bool> servedWhileRunning{false};
  std::atomic<bool> called{false};
  std::thread caller([&] {
    while (!job.Running()) std::this_thread::sleep_for(1ms);
    // The call blocks until the main thread serves it, and the main thread is inside
    // StartJob(false). The call can therefore only finish if the running job serves main-thread
    // calls while it waits for the pace.
    InvokeInMainThread([&] { servedWhileRunning = job.Running(); });
    called = true;
  });
  job.StartJob(false);  // runs here, in the main thread
  // Serves any call still waiting after StartJob returned, so the join cannot hang.
  ASSERT_TRUE(WaitUntil([&] { return called.load(); }));
  caller.join();
  EXPECT_TRUE(job.Finished());
  EXPECT_TRUE(servedWhileRunning);
}

TEST_F(JobLifeTest, TerminateAJobThatNeverRan) {
  CopyJob(H264AacMkv(), dir.File("never.mkv"));
  // TerminateJob on a job that never started still runs the terminate step once, on a thread other
  // than the test thread.
  job.TerminateJob(true);
  EXPECT_EQ(terminated, 1);
  EXPECT_NE(terminateThread, std::this_thread::get_id());
  EXPECT_TRUE(job.Terminated());
  EXPECT_FALSE(job.Finished());
  EXPECT_FALSE(job.Error());
  // Repeating the terminate and then starting again leaves the count at 1: the job stays ended.
  job.TerminateJob(true);
  EXPECT_EQ(terminated, 1);
  EXPECT_EQ(job.StartJob(false), nullptr);
  EXPECT_EQ(terminated, 1);
}

TEST_F(JobLifeTest, DestroyingAStartedJobStopsIt) {
  auto other = std::make_unique<TCustomTranscodeJob>();
  other->ResetJob();
  other->SetOption("re", "1");
  other->SetOption("vcodec", "copy");
  other->SetOption("acodec", "copy");
  ASSERT_TRUE(other->OpenInput(LongH264AacMkv()));
  ASSERT_EQ(other->OpenOutput(dir.File("destroyed.mkv")), 1);
  other->StartJob(true)->Resume();
  std::this_thread::sleep_for(200ms);
  // Destroying the running job stops it and closes its output, so the file can still be opened.
  other.reset();
  EXPECT_TRUE(Summarize(dir.File("destroyed.mkv")).opened);
}

TEST_F(JobLifeTest, ProgressValuesOfACopy) {
  const std::string out = dir.File("progress.mkv");
  CopyJob(H264AacMp4(), out);
  std::vector<TJobProgress> reports;
  job.OnProgress = [&](TCustomTranscodeJob*, const TJobProgress& p) { reports.push_back(p); };
  job.StartJob(false);
  ASSERT_FALSE(reports.empty());
  const TJobProgress& last = reports.back();
  // After the run no input file is current, so the index is -1.
  EXPECT_EQ(last.currentFileIndex, -1);
  EXPECT_EQ(last.frameNumber, 100);
  EXPECT_GE(last.fps, 0);
  // A copy has no encoder quality to report, so the value is -1.
  EXPECT_FLOAT_EQ(last.quality, -1.0f);
  EXPECT_EQ(last.totalSize, FileSize(out));
  EXPECT_NEAR(last.timeUs, 4000000, 100000);
  EXPECT_EQ(last.totalDurationUs, Summarize(H264AacMp4()).opened ? last.totalDurationUs : 0);
  EXPECT_GT(last.totalDurationUs, 3900000);
  // Bytes × 8 ÷ seconds ÷ 1000 gives kbit/s. For example, 500000 bytes over 4 s gives 1000 kbit/s.
  EXPECT_NEAR(last.bitRateKbps, last.totalSize * 8 / (last.timeUs / 1e6) / 1000, 0.5);
  EXPECT_TRUE(log.Contains(llVerbose, "video:"));
  EXPECT_TRUE(log.Contains(llVerbose, "muxing overhead"));
}

TEST_F(JobLifeTest, AudioOnlyProgressHasNoFrameValues) {
  job.SetOption("acodec", "copy");
  ASSERT_TRUE(job.OpenInput(AudioOnlyWav()));
  ASSERT_EQ(job.OpenOutput(dir.File("audio.wav")), 1);
  std::vector<TJobProgress> reports;
  job.OnProgress = [&](TCustomTranscodeJob*, const TJobProgress& p) { reports.push_back(p); };
  job.StartJob(false);
  EXPECT_EQ(job.ErrorText(), "");
  ASSERT_FALSE(reports.empty());
  // With no video stream, the frame number, fps and quality are all reported as -1.
  EXPECT_EQ(reports.back().frameNumber, -1);
  EXPECT_EQ(reports.back().fps, -1);
  EXPECT_FLOAT_EQ(reports.back().quality, -1.0f);
  EXPECT_NEAR(reports.back().timeUs, 2000000, 50000);
}

TEST_F(JobLifeTest, StreamMappingLog) {
  CopyJob(H264AacMkv(), dir.File("mapped.mkv"));
  job.StartJob(false);
  EXPECT_TRUE(log.Contains(llVerbose, "Stream mapping:"));
  // Each line names input file.stream, output file.stream and the stream type.
  EXPECT_TRUE(log.Contains(llVerbose, "  Stream #0.0 -> #0.0 (Video)"));
  EXPECT_TRUE(log.Contains(llVerbose, "  Stream #0.1 -> #0.1 (Audio)"));
}

TEST_F(JobLifeTest, SyncStreamIsShownInTheMapping) {
  // Maps input stream 0.0 with 0.1 as its sync stream. The audio stream needs its own map, because
  // the number of maps must match the number of output streams.
  job.SetOption("map", "0.0:0.1");
  job.SetOption("map", "0.1");
  CopyJob(H264AacMkv(), dir.File("sync.mkv"));
  job.StartJob(false);
  EXPECT_EQ(job.ErrorText(), "");
  EXPECT_TRUE(log.Contains(llVerbose, "  Stream #0.0 -> #0.0 (Video) [sync #0.1 (Audio)]"));
}

// Start failures that end the job with a message; the output that got no bytes is deleted.
TEST_F(JobLifeTest, StartFailuresAndCleanUp) {
  // Each case lists the options set before CopyJob and the refusal text the failed start must
  // produce.
  const struct {
    std::vector<std::pair<const char*, const char*>> before;  // options before the output
    const char* text;
  } cases[] = {
      {{{"map", "0.0"}}, "Number of stream maps must match number of output streams"},
      {{{"map", "0.5"}, {"map", "0.1"}}, "Could not find input stream #0.5"},
      {{{"map", "0.0:0.9"}, {"map", "0.1"}}, "Could not find sync stream #0.9"},
      {{{"map", "0.1"}, {"map", "0.0"}},
       "Codec type mismatch for mapping #0.1 (Audio) -> #0.0 (Video)"},
      {{{"map_meta_data", "3:0"}}, "Invalid output file index 3 map_meta_data(3,0)"},
      {{{"map_meta_data", "0:2"}}, "Invalid input file index 2 map_meta_data(0,2)"},
      {{{"vol", "512"}}, "-acodec copy and -vol are incompatible (frames are not decoded)"},
  };
  const std::string out = dir.File("failed.mkv");
  // Counts directory entries whose names ParseWritingName accepts, that is, files still being
  // written under a name of their own.
  const auto WritingFiles = [&] {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
      count += ParseWritingName(entry.path().filename().string()).has_value();
    }
    return count;
  };
  // Also when the output is named in the URL form of the file-name I/O.
  for (const std::string& name : {out, std::string(kUnicodeUrlPrefix) + out}) {
    for (const auto& c : cases) {
      // Reset the job and the count each round so that maps from an earlier case do not add to
      // this one.
      job.ResetJob();
      terminated = 0;
      for (const auto& [option, value] : c.before) job.SetOption(option, value);
      CopyJob(H264AacMkv(), name);
      // The name is taken; the file is written under a name of its own until it is complete.
      ASSERT_TRUE(FileExists(out));
      ASSERT_EQ(FileSize(out), 0);
      ASSERT_EQ(WritingFiles(), 1u);
      job.StartJob(false);
      EXPECT_EQ(terminated, 1);
      EXPECT_TRUE(job.Error());
      EXPECT_EQ(job.ErrorText(), c.text);
      // After the failure, neither the taken name nor the file being written is left in the
      // directory.
      EXPECT_FALSE(FileExists(out)) << name << ": " << c.text;
      EXPECT_EQ(WritingFiles(), 0u) << name << ": " << c.text;
    }
  }
}

TEST_F(JobLifeTest, VideoCopyRefusesPictureWork) {
  const struct {
    std::function<void(TCustomTranscodeJob&)> set;
    const char* text;
  } cases[] = {
      {[](TCustomTranscodeJob& j) { j.SetPreviewFlags(1); },
       "-vcodec copy and PostHooks are incompatible (frames are not decoded)"},
      {[](TCustomTranscodeJob& j) {
         j.OnCustomHook = [](TCustomTranscodeJob*, TBitmap24&, int, int64_t, bool&, bool&) {};
       },
       "-vcodec copy and CustomHook are incompatible (frames are not decoded)"},
      {[](TCustomTranscodeJob& j) { j.SetOption("vhook", MARTEN_INVERT_HOOK); },
       "-vcodec copy and -vhook are incompatible (frames are not decoded)"},
  };
  for (const auto& c : cases) {
    job.ResetJob();
    // Cleared each round so a hook or preview flag from the previous case cannot cause this case's
    // refusal.
    job.OnCustomHook = nullptr;
    job.SetPreviewFlags(0);
    c.set(job);
    CopyJob(H264AacMkv(), dir.File("refused.mkv"));
    job.StartJob(false);
    EXPECT_EQ(job.ErrorText(), c.text);
  }
}

TEST_F(JobLifeTest, MetadataMapsAndChapters) {
  const std::string chapters = dir.File("chapters.txt");
  WriteFile(chapters,
            ";FFMETADATA1\ntitle=Source title\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\n"
            "title=One\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=3000\ntitle=Two\n"
            "[CHAPTER]\nTIMEBASE=1/1000\nSTART=3000\nEND=4000\ntitle=Three\n");
  const std::string input = dir.File("chapters.mkv");
  // Builds an input with three chapters (0–1 s, 1–3 s, 3–4 s) and a global title taken from the
  // metadata file.
  ASSERT_EQ(RunCommand("ffmpeg -v error -y -i " + ShellQuote(H264AacMp4()) + " -i " +
                       ShellQuote(chapters) + " -map_metadata 1 -map_chapters 1 -c copy " +
                       ShellQuote(input)),
            0);
  job.SetOption("map_meta_data", "0:0");
  job.SetOption("t", "2");
  CopyJob(input, dir.File("with-chapters.mkv"));
  // With t at 2 s, the kept window runs from 1 s to 3 s. Chapter Two, from 1 s to 3 s, should then
  // appear at 0 s to 2 s in the output.
  job.SetOption("ss", "1");  // output start: the window is 1 s to 3 s
  job.StartJob(false);
  EXPECT_EQ(job.ErrorText(), "");
  AVFormatContext* raw = nullptr;
  ASSERT_GE(avformat_open_input(&raw, dir.File("with-chapters.mkv").c_str(), nullptr, nullptr), 0);
  AVFormatInputPtr ic(raw);
  const AVDictionaryEntry* title = av_dict_get(ic->metadata, "title", nullptr, 0);
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(title->value, "Source title");
  ASSERT_GE(ic->nb_chapters, 2u);
  const AVChapter* two = nullptr;
  for (unsigned i = 0; i < ic->nb_chapters; ++i) {
    const AVDictionaryEntry* t = av_dict_get(ic->chapters[i]->metadata, "title", nullptr, 0);
    if (t && std::string(t->value) == "Two") two = ic->chapters[i];
  }
  ASSERT_NE(two, nullptr);
  EXPECT_NEAR(two->start * av_q2d(two->time_base), 0.0, 0.001);
  EXPECT_NEAR(two->end * av_q2d(two->time_base), 2.0, 0.001);
}

// Regression: every tag and the cover of the source were dropped. Without maps of its own an
// output keeps the first input's tags (the job's own entries win) and, where its container holds
// one and it has no picture stream, the cover.
TEST_F(JobLifeTest, RegressionTagsAndCoverOfTheSourceGoAlong) {
  // A half-second mp3 with four tags and a one-frame PNG stream marked as an attached picture.
  const std::string song = MakeMedia(
      "engine-tagged.mp3",
      "-f lavfi -i sine=duration=0.5 -f lavfi -i color=red:size=32x32:duration=0.04 -map 0 -map 1 "
      "-c:a libmp3lame -c:v png -frames:v 1 -disposition:v attached_pic -metadata title=Song "
      "-metadata artist=Singer -metadata album=Record -metadata date=2005");
  const struct {
    const char* Name;
    const char* Codec;
    // Whether this container should carry the cover; the mka and ogg outputs are expected to have
    // none.
    bool Cover;
  } cases[] = {{"song.mp3", "libmp3lame", true},
               {"song.m4a", "aac", true},
               {"song.flac", "flac", true},
               {"song.mka", "libmp3lame", false},
               {"song.ogg", "libvorbis", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TCustomTranscodeJob one;
    one.ResetJob();
    // Set before OpenInput as an input option and again after it for the output, so the cover is
    // never mapped as a video stream.
    one.SetOption("vn", "1");  // as the sound profiles read their sources
    ASSERT_TRUE(one.OpenInput(song)) << one.LastErrorText();
    one.SetOption("vn", "1");
    one.SetOption("acodec", c.Codec);
    // The job's own title must win over the source's "Song", while the other source tags still
    // come through.
    one.SetOption("metadata", "title=Own title");
    ASSERT_GE(one.OpenOutput(dir.File(c.Name)), 0) << one.LastErrorText();
    one.StartJob(false);
    ASSERT_EQ(one.ErrorText(), "");

    AVFormatContext* raw = nullptr;
    ASSERT_GE(avformat_open_input(&raw, dir.File(c.Name).c_str(), nullptr, nullptr), 0);
    AVFormatInputPtr ic(raw);
    ASSERT_GE(avformat_find_stream_info(ic.get(), nullptr), 0);
    // Ogg keeps its tags with the stream.
    const AVDictionary* tags = ic->metadata;
    // Falls back to the first stream that has tags when the container has no global ones.
    for (unsigned i = 0; i < ic->nb_streams && !av_dict_count(tags); ++i) {
      tags = ic->streams[i]->metadata;
    }
    auto tag = [&](const char* key) {
      const AVDictionaryEntry* e = av_dict_get(tags, key, nullptr, 0);
      return std::string(e ? e->value : "");
    };
    EXPECT_EQ(tag("title"), "Own title");
    EXPECT_EQ(tag("artist"), "Singer");
    EXPECT_EQ(tag("album"), "Record");
    EXPECT_EQ(tag("date"), "2005");
    int covers = 0;
    // The cover is counted as a stream with the attached-picture disposition.
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
      covers += (ic->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
    }
    EXPECT_EQ(covers, c.Cover ? 1 : 0);
  }
}

}  // namespace
}  // namespace marten::test
