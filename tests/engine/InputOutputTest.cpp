#include <gtest/gtest.h>

#include <filesystem>

#include "EngineTestSupport.h"
#include "codec/CodecUtils.h"
#include "codec/UnicodeProtocol.h"
#include "support/HttpListener.h"

namespace marten::test {
namespace {

using InputOutputTest = JobTest;

TEST_F(InputOutputTest, MissingInputNamesTheFile) {
  const std::string name = "/nonexistent/folder/clip.mkv";
  EXPECT_FALSE(job.OpenInput(name));
  EXPECT_EQ(job.LastErrorText(), name + ": No such file or directory");
  EXPECT_EQ(job.InputCount(), 0);
}

TEST_F(InputOutputTest, InputWithANameOutsideAscii) {
  TempDir dir;
  const std::string name = dir.File("clip ünïcödé 視頻.mkv");
  std::filesystem::copy_file(H264AacMkv(), name);
  EXPECT_TRUE(job.OpenInput(name)) << job.LastErrorText();
  // The URL form is served by the project's own I/O.
  EXPECT_TRUE(job.OpenInput(std::string(kUnicodeUrlPrefix) + name)) << job.LastErrorText();
  EXPECT_EQ(job.InputCount(), 2);
}

TEST_F(InputOutputTest, APlaylistCannotMakeTheJobFetchAnAddress) {
  THttpListener server;
  ASSERT_TRUE(server.Listening());
  TempDir dir;
  const std::string playlist = dir.File("list.m3u8");
  WriteFile(playlist, "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" +
                          server.Url("/segment.ts") + "\n#EXT-X-ENDLIST\n");
  EXPECT_FALSE(job.OpenInput(playlist));
  EXPECT_TRUE(StartsWith(job.LastErrorText(), playlist + ": ")) << job.LastErrorText();
  EXPECT_TRUE(log.Contains(llError, "Not opening '" + server.Url("/segment.ts") + "'"));
  EXPECT_EQ(server.Requests(), 0);
}

TEST_F(InputOutputTest, ProgramNotFound) {
  const std::string ts = MakeMedia("engine-programs.ts",
                                   "-f lavfi -i testsrc=size=64x48:rate=10 -c:v mpeg2video -t 1 "
                                   "-mpegts_service_id 1");
  job.SetOption("programid", "7");
  EXPECT_FALSE(job.OpenInput(ts));
  EXPECT_EQ(job.LastErrorText(), "Specified program id not found");
  EXPECT_EQ(job.InputCount(), 0);
  job.SetOption("programid", "1");
  EXPECT_TRUE(job.OpenInput(ts)) << job.LastErrorText();
  EXPECT_EQ(job.Options().programId, 0);  // consumed by the input
}

TEST_F(InputOutputTest, ForcedDecoderLookUp) {
  const struct {
    const char* option;
    const char* name;
    const char* text;
  } cases[] = {
      {"vcodec", "aac", "Invalid decoder type 'aac'"},
      {"acodec", "h264", "Invalid decoder type 'h264'"},
      {"vcodec", "nosuchcodec", "Unknown decoder 'nosuchcodec'"},
  };
  for (const auto& c : cases) {
    job.SetOption(c.option, c.name);
    EXPECT_FALSE(job.OpenInput(H264AacMkv())) << c.name;
    EXPECT_EQ(job.LastErrorText(), c.text);
    // The pending names are consumed by the failed opening as well.
    EXPECT_EQ(job.Options().codec[skVideo].name, "");
    EXPECT_EQ(job.Options().codec[skAudio].name, "");
  }
  job.SetOption("vcodec", "h264");
  EXPECT_TRUE(job.OpenInput(H264AacMkv()));
}

TEST_F(InputOutputTest, UnknownInputFormatIsAnOptionRefusal) {
  job.SetOption("f", "nosuchformat");
  EXPECT_THROW(job.OpenInput(H264AacMkv()), EngineException);
  job.SetOption("f", "nosuchformat");
  try {
    job.OpenInput(H264AacMkv());
  } catch (const EngineException& e) {
    EXPECT_STREQ(e.what(), "Unknown input format: \"nosuchformat\"");
  }
}

TEST_F(InputOutputTest, InputWritesItsStreamsBackIntoTheOptions) {
  job.SetOption("ss", "1");
  job.SetOption("itsscale", "0:2");
  ASSERT_TRUE(job.OpenInput(H264AacMp4()));
  const TJobOptions& o = job.Options();
  EXPECT_EQ(o.frameWidth, 160);
  EXPECT_EQ(o.frameHeight, 120);
  EXPECT_FLOAT_EQ(o.frameAspect, 160.0f / 120);
  EXPECT_EQ(o.pixelFormat, AV_PIX_FMT_YUV420P);
  EXPECT_EQ(o.frameRateNum, 25);
  EXPECT_EQ(o.frameRateDen, 1);
  EXPECT_EQ(o.sampleRate, 44100);
  EXPECT_EQ(o.channels, 2);
  EXPECT_EQ(o.channelLayout, uint64_t(AV_CH_LAYOUT_STEREO));
  EXPECT_EQ(o.sampleFormat, AV_SAMPLE_FMT_FLTP);
  EXPECT_EQ(o.startTimeUs, 0);            // the seek consumed it
  EXPECT_FLOAT_EQ(o.inputTsScale[0], 0);  // so did the input
  EXPECT_EQ(job.ExpectedTotalDuration(), job.InputContext(0)->duration);
  EXPECT_NE(job.InputContext(0), nullptr);
  EXPECT_EQ(job.InputContext(1), nullptr);
}

TEST_F(InputOutputTest, SecondInputOverwritesTheFrameSize) {
  const std::string small =
      MakeMedia("engine-small.mkv", "-f lavfi -i testsrc=size=96x64:rate=10 -c:v mpeg4 -t 1");
  ASSERT_TRUE(job.OpenInput(H264AacMkv()));
  EXPECT_EQ(job.Options().frameWidth, 160);
  ASSERT_TRUE(job.OpenInput(small));
  EXPECT_EQ(job.Options().frameWidth, 96);
  EXPECT_EQ(job.Options().frameHeight, 64);
  EXPECT_EQ(job.Options().frameRateNum, 10);
  // The longest input.
  EXPECT_EQ(job.ExpectedTotalDuration(), job.InputContext(0)->duration);
}

TEST_F(InputOutputTest, OutputFormatFailures) {
  ASSERT_TRUE(job.OpenInput(H264AacMkv()));
  TempDir dir;
  EXPECT_EQ(job.OpenOutput(dir.File("out.xyz")), -1);
  EXPECT_EQ(job.LastErrorText(),
            "Unable to find a suitable output format for '" + dir.File("out.xyz") + "'");
  job.SetOption("f", "nosuchformat");
  EXPECT_EQ(job.OpenOutput(dir.File("out.mkv")), -1);
  EXPECT_EQ(job.LastErrorText(),
            "Requested output format 'nosuchformat' is not a suitable output format");
  job.SetOption("f", "ffm");
  EXPECT_EQ(job.OpenOutput(dir.File("out.ffm")), -1);
  EXPECT_NE(job.LastErrorText().find("ffm feeds are not supported"), std::string::npos);
  job.SetOption("f", "");  // a format that was not found stays pending
  EXPECT_EQ(job.OpenOutput("/nonexistent/folder/out.mkv"), -1);
  EXPECT_EQ(job.LastErrorText(), "/nonexistent/folder/out.mkv: No such file or directory");
  job.SetOption("f", "webm_chunk");  // needs a frame number in its name
  EXPECT_EQ(job.OpenOutput(dir.File("chunk.webm")), -1);
  EXPECT_EQ(job.LastErrorText(), dir.File("chunk.webm") + ": Number syntax expected in filename");
  job.SetOption("vcodec", "nosuchencoder");
  EXPECT_EQ(job.OpenOutput(dir.File("out.mkv")), -1);
  EXPECT_EQ(job.LastErrorText(), "new_video_stream fail: Unknown encoder 'nosuchencoder'");
  EXPECT_EQ(job.OutputCount(), 0);
  job.SetOption("vcodec", "copy");  // the failed stream did not consume its codec name
  EXPECT_EQ(job.OpenOutput(dir.File("out.mkv")), 1);
}

TEST_F(InputOutputTest, StreamKindsFollowTheInputsAndTheOptions) {
  TempDir dir;
  ASSERT_TRUE(job.OpenInput(AudioOnlyWav()));
  // The format's own video codec is not used: the input has no video.
  job.SetOption("acodec", "copy");
  ASSERT_EQ(job.OpenOutput(dir.File("audio.mov")), 1);
  job.StartJob(false);
  EXPECT_EQ(job.ErrorText(), "");
  const TMediaSummary summary = Summarize(dir.File("audio.mov"));
  EXPECT_EQ(summary.streams.size(), 1u);
  EXPECT_EQ(summary.Count(AVMEDIA_TYPE_AUDIO), 1);
}

TEST_F(InputOutputTest, AnOutputWithoutStreamsFailsTheStart) {
  TempDir dir;
  ASSERT_TRUE(job.OpenInput(AudioOnlyWav()));
  job.SetOption("an", "1");
  ASSERT_EQ(job.OpenOutput(dir.File("none.mkv")), 1);
  job.StartJob(false);
  EXPECT_TRUE(job.Error());
  EXPECT_EQ(job.ErrorText(), "Output file #0 does not contain any stream");
  EXPECT_FALSE(FileExists(dir.File("none.mkv")));  // empty, so deleted
}

TEST_F(InputOutputTest, OptionsBeforeAnOutputActOnItsStreams) {
  TempDir dir;
  ASSERT_TRUE(job.OpenInput(H264AacMkv()));
  job.SetOption("vcodec", "copy");
  job.SetOption("acodec", "copy");
  job.SetOption("alang", "swe");
  job.SetOption("metadata", "title=First");
  job.SetOption("streamid", "0:33");
  ASSERT_EQ(job.OpenOutput(dir.File("first.mkv")), 1);
  // Consumed by that output and its streams.
  EXPECT_FALSE(job.Options().codec[skVideo].copy);
  EXPECT_FALSE(job.Options().codec[skAudio].copy);
  EXPECT_EQ(job.Options().language[skAudio], "");
  EXPECT_TRUE(job.Options().metadata.empty());
  EXPECT_EQ(job.Options().streamIds[0], 0);
  // A further stream for the last output, with its own options.
  job.SetOption("acodec", "copy");
  job.SetOption("alang", "fin");
  job.SetOption("newaudio", "");
  job.StartJob(false);
  EXPECT_EQ(job.ErrorText(), "");

  AVFormatContext* raw = nullptr;
  ASSERT_GE(avformat_open_input(&raw, dir.File("first.mkv").c_str(), nullptr, nullptr), 0);
  AVFormatInputPtr ic(raw);
  ASSERT_EQ(ic->nb_streams, 3u);
  auto language = [&](int i) {
    const AVDictionaryEntry* e = av_dict_get(ic->streams[i]->metadata, "language", nullptr, 0);
    return std::string(e ? e->value : "");
  };
  EXPECT_EQ(language(1), "swe");
  EXPECT_EQ(language(2), "fin");
  const AVDictionaryEntry* title = av_dict_get(ic->metadata, "title", nullptr, 0);
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(title->value, "First");
}

TEST_F(InputOutputTest, StreamSettingsThatAreCheckedWhenTheStreamIsCreated) {
  TempDir dir;
  ASSERT_TRUE(job.OpenInput(H264AacMp4()));
  job.SetOption("vcodec", "copy");
  job.SetOption("acodec", "ac3");  // 48000, 44100 or 32000 Hz
  job.SetOption("ar", "40000");
  EXPECT_EQ(job.OpenOutput(dir.File("ac3.mkv")), 1);
  EXPECT_TRUE(log.Contains(llWarning,
                           "Requested sampling rate unsupported using closest supported (44100)"));
  job.SetOption("vcodec", "mpeg4");
  job.SetOption("rc_override", "1,2");
  EXPECT_EQ(job.OpenOutput(dir.File("rc.mkv")), -1);
  EXPECT_EQ(job.LastErrorText(), "new_video_stream fail: error parsing rc_override");
  job.SetOption("vcodec", "libfaac");  // not in this build: substituted
  EXPECT_EQ(job.OpenOutput(dir.File("faac.mkv")), -1);
  EXPECT_EQ(job.LastErrorText(), "new_video_stream fail: Invalid encoder type 'aac'");
  EXPECT_TRUE(log.Contains(llInfo, "Encoder libfaac is not available, using aac"));
}

}  // namespace
}  // namespace marten::test
