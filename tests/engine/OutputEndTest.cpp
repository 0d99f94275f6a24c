// How a job's output ends when the job cannot finish well: nothing usable is a failure that
// removes the file, a failure half way keeps a file only when it could still be closed properly.
#include <gtest/gtest.h>

#include <filesystem>

#include "EngineTestSupport.h"

namespace marten::test {
namespace {

using OutputEndTest = ConvertTest;

TEST_F(OutputEndTest, AnOutputWithNothingInItIsAFailureAndIsRemoved) {
  const std::string headerOnly = MakeMedia(
      "engine-header-only.wav", "-f lavfi -i anullsrc=r=8000:cl=mono -t 0 -c:a pcm_s16le");
  const struct {
    const char* what;
    std::string input;
    TOptionList before;  // options before the input
    TOptionList after;   // options for the output
    std::string text;
  } cases[] = {
      {"start beyond the end",
       H264AacMkv(),
       {{"ss", "10"}},
       {},
       "the trim starts after the end of the file (4.0 s)"},
      {"start beyond the end, copied",
       H264AacMkv(),
       {{"ss", "4.5"}},
       {{"vcodec", "copy"}, {"acodec", "copy"}},
       "the trim starts after the end of the file (4.0 s)"},
      {"negative length", H264AacMkv(), {}, {{"t", "-5"}}, "nothing to convert in " + H264AacMkv()},
      {"a sound file without sound", headerOnly, {}, {}, "nothing to convert in " + headerOnly},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    job.ResetJob();
    const std::string out = dir.File("empty.mkv");
    for (const auto& [name, value] : c.before) job.SetOption(name, value);
    ASSERT_TRUE(job.OpenInput(c.input)) << job.LastErrorText();
    for (const auto& [name, value] : c.after) job.SetOption(name, value);
    ASSERT_GT(job.OpenOutput(out), 0) << job.LastErrorText();
    job.StartJob(false);
    EXPECT_TRUE(job.Error());
    EXPECT_EQ(job.ErrorText(), c.text);
    EXPECT_FALSE(FileExists(out));
  }
}

// Within the trim: converted as before, the start one picture before the end included.
TEST_F(OutputEndTest, AStartJustBeforeTheEndStillConverts) {
  const std::string out = dir.File("tail.mkv");
  job.SetOption("ss", "3.9");
  EXPECT_EQ(Convert(H264AacMkv(), out, {}), "");
  EXPECT_FALSE(job.Error());
  EXPECT_GT(Summarize(out).Count(AVMEDIA_TYPE_VIDEO), 0);
}

// The AVI muxer refuses a jump of more than 60000 pictures: the copy fails after its first
// second, which is closed as a playable file and named in the message.
TEST_F(OutputEndTest, AFailureHalfWayKeepsWhatCanStillBeClosed) {
  const std::string jump =
      MakeMedia("engine-time-jump.mkv",
                "-f lavfi -i testsrc=size=64x48:rate=25:duration=2 "
                "-vf setpts='if(gte(N\\,25)\\,PTS+100000/TB\\,PTS)' -c:v mjpeg");
  const std::string out = dir.File("jump.avi");
  const std::string text = Convert(jump, out, {{"vcodec", "copy"}});
  EXPECT_TRUE(job.Error());
  EXPECT_NE(text.find("av_interleaved_write_frame(): "), std::string::npos) << text;
  EXPECT_NE(text.find("; the partial output is " + out), std::string::npos) << text;
  ASSERT_TRUE(FileExists(out));
  EXPECT_EQ(DecodeVideo(out).size(), 25u);
}

// A write that fails names its cause in words; a device named as the output stays.
TEST_F(OutputEndTest, AFullDeviceFailsInWordsAndStaysADevice) {
  if (!FileExists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  ASSERT_TRUE(job.OpenInput(H264AacMkv()));
  job.SetOption("vcodec", "copy");
  job.SetOption("acodec", "copy");
  job.SetOption("f", "matroska");
  ASSERT_GT(job.OpenOutput("/dev/full"), 0) << job.LastErrorText();
  job.StartJob(false);
  EXPECT_TRUE(job.Error());
  EXPECT_NE(job.ErrorText().find("Error number -28 occurred (No space left on device)"),
            std::string::npos)
      << job.ErrorText();
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

}  // namespace
}  // namespace marten::test
