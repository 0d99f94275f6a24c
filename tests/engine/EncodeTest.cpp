#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "EngineTestSupport.h"

namespace marten::test {
namespace {

using EncodeTest = ConvertTest;

TEST_F(EncodeTest, VideoAndSoundReencodedWithoutConversion) {
  const std::string out = dir.File("mpeg4.mkv");
  ASSERT_EQ(Convert(H264AacMp4(), out, {{"vcodec", "mpeg4"}, {"b", "200000"}, {"acodec", "aac"}}),
            "");
  EXPECT_TRUE(job.Finished());
  const TMediaSummary summary = Summarize(out);
  const TStreamSummary* v = summary.First(AVMEDIA_TYPE_VIDEO);
  const TStreamSummary* a = summary.First(AVMEDIA_TYPE_AUDIO);
  ASSERT_TRUE(v && a);
  EXPECT_EQ(v->codec, AV_CODEC_ID_MPEG4);
  EXPECT_EQ(v->packets, 100);
  EXPECT_EQ(v->width, 160);
  EXPECT_NEAR(v->Duration(), 4.0, 0.04 + 1e-6);
  EXPECT_EQ(a->codec, AV_CODEC_ID_AAC);
  EXPECT_EQ(a->sampleRate, 44100);
  EXPECT_NEAR(a->Duration(), 4.0, 0.05);
}

// Regression: without a rate of its own the output took the container's tick: 1000 pictures a
// second from an FLV clip of 10.5, an MPEG-4 encoder refusing a 90000 tick, or a rate whose terms
// MPEG-4 cannot code.
TEST_F(EncodeTest, RegressionTheSourcesRealFrameRateIsKept) {
  struct {
    std::string File;
    double Rate;
  } cases[] = {
      {MakeMedia("engine-odd-rate.mp4",
                 "-f lavfi -i testsrc=size=160x120:rate=23040000/767849:duration=1 -c:v libx264 "
                 "-video_track_timescale 23040000"),
       30.006},
      {SharedMediaFile("grampa-laughing.flv"), 10.53},
      {SharedMediaFile("fire2.mp4"), 10.5},
  };
  for (const auto& c : cases) {
    if (c.File.empty()) {
      std::cout << "[ SKIPPED  ] a file of the shared media folder is not here\n";
      continue;
    }
    TCustomTranscodeJob one;
    one.ResetJob();
    ASSERT_TRUE(one.OpenInput(c.File)) << one.LastErrorText();
    for (const auto& [name, value] : TOptionList{{"vcodec", "mpeg4"}, {"an", "1"}, {"t", "2"}}) {
      one.SetOption(name, value);
    }
    const std::string out = dir.File(std::filesystem::path(c.File).stem().string() + ".mp4");
    ASSERT_GE(one.OpenOutput(out), 0) << one.LastErrorText();
    one.StartJob(false);
    EXPECT_EQ(one.ErrorText(), "") << c.File;
    const TStreamSummary* v = Summarize(out).First(AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(v) << c.File;
    EXPECT_NEAR(v->packets / v->Duration(), c.Rate, c.Rate * 0.03) << c.File;
  }
}

// The encoder tag a source stream carries names its own encoder: a re-encoded stream names ours.
TEST_F(EncodeTest, ReencodedStreamNamesItsOwnEncoder) {
  const auto encoderTag = [](const std::string& path, AVMediaType type) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return std::string("?");
    AVFormatInputPtr ic(raw);
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
      if (ic->streams[i]->codecpar->codec_type != type) continue;
      const AVDictionaryEntry* e = av_dict_get(ic->streams[i]->metadata, "encoder", nullptr, 0);
      return std::string(e ? e->value : "");
    }
    return std::string("?");
  };
  ASSERT_NE(encoderTag(H264AacMkv(), AVMEDIA_TYPE_VIDEO).find("libx264"), std::string::npos);
  const std::string out = dir.File("retagged.mkv");
  ASSERT_EQ(Convert(H264AacMkv(), out, {{"vcodec", "mpeg4"}, {"acodec", "copy"}}), "");
  EXPECT_EQ(encoderTag(out, AVMEDIA_TYPE_VIDEO), std::string(LIBAVCODEC_IDENT) + " mpeg4");
  EXPECT_EQ(encoderTag(out, AVMEDIA_TYPE_AUDIO), encoderTag(H264AacMkv(), AVMEDIA_TYPE_AUDIO));
}

// "b" is the video rate: MP2 keeps its own rate instead of refusing 800 kbit/s.
TEST_F(EncodeTest, VideoBitRateBesideMp2Sound) {
  const std::string out = dir.File("mpeg1.mpg");
  ASSERT_EQ(
      Convert(H264AacMkv(), out, {{"vcodec", "mpeg1video"}, {"b", "800000"}, {"acodec", "mp2"}}),
      "");
  const TMediaSummary summary = Summarize(out);
  ASSERT_NE(summary.First(AVMEDIA_TYPE_AUDIO), nullptr);
  EXPECT_NEAR(summary.First(AVMEDIA_TYPE_AUDIO)->Duration(), 4.0, 0.1);
}

// Encoders take the picture formats the classic ones offered: x264 8-bit 4:2:0, MPEG-2 for a
// disc 4:2:0; anything else is converted on the way.
TEST_F(EncodeTest, PictureFormatsTheClassicEncodersOffered) {
  const struct {
    const char* source;
    const char* codec;
    const char* format;  // muxer
    AVPixelFormat expected;
  } cases[] = {
      {"yuv422p10le", "libx264", "matroska", AV_PIX_FMT_YUV420P},
      {"yuv444p", "libx264", "matroska", AV_PIX_FMT_YUV420P},
      {"gray", "libx264", "matroska", AV_PIX_FMT_YUV420P},
      {"yuvj420p", "libx264", "matroska", AV_PIX_FMT_YUV420P},
      {"yuv422p", "mpeg2video", "dvd", AV_PIX_FMT_YUV420P},
      {"yuv422p", "mpeg2video", "mpeg", AV_PIX_FMT_YUV422P},  // no disc: 4:2:2 profile allowed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + c.codec + " " + c.format);
    const std::string source =
        MakeMedia(std::string("pixfmt-") + c.source + ".mkv",
                  std::string("-f lavfi -i testsrc=size=64x48:rate=25:duration=0.4 -pix_fmt ") +
                      c.source + " -c:v ffv1");
    job.ResetJob();
    const std::string out = dir.File(std::string(c.source) + "-" + c.codec + "-" + c.format);
    ASSERT_EQ(Convert(source, out, {{"vcodec", c.codec}, {"f", c.format}}), "");
    const std::vector<AVFramePtr> pictures = DecodeVideo(out, 1);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0]->format, c.expected)
        << av_get_pix_fmt_name(static_cast<AVPixelFormat>(pictures[0]->format));
  }
}

TEST_F(EncodeTest, SampleBasedEncoderTakesDecodedChunks) {
  const std::string out = dir.File("pcm.wav");
  ASSERT_EQ(Convert(AudioOnlyWav(), out, {{"acodec", "pcm_s16le"}}), "");
  const TMediaSummary summary = Summarize(out);
  const TStreamSummary* a = summary.First(AVMEDIA_TYPE_AUDIO);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->codec, AV_CODEC_ID_PCM_S16LE);
  EXPECT_NEAR(a->Duration(), 2.0, 0.01);
}

TEST_F(EncodeTest, X264WithABuiltinPreset) {
  const std::string out = dir.File("x264.mp4");
  ASSERT_EQ(Convert(H264AacMp4(), out, {{"vcodec", "libx264"}, {"vpre", "ipod"}, {"an", "1"}}), "");
  const TMediaSummary summary = Summarize(out);
  const TStreamSummary* v = summary.First(AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->codec, AV_CODEC_ID_H264);
  EXPECT_EQ(v->packets, 100);
}

TEST_F(EncodeTest, SecondPassWithoutLogNamesTheDefaultLog) {
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  EXPECT_EQ(Convert(H264AacMp4(), dir.File("pass2.mkv"),
                    {{"vcodec", "mpeg4"}, {"an", "1"}, {"pass", "2"}}),
            "Cannot read file: Error reading log file \"ffmpeg2pass-0.log\" for pass-2 encoding");
  std::filesystem::current_path(previous);
  EXPECT_FALSE(FileExists(dir.File("pass2.mkv")));
}

TEST_F(EncodeTest, TwoPasses) {
  const std::string prefix = dir.File("stats");
  for (const char* pass : {"1", "2"}) {
    job.ResetJob();
    const std::string out = dir.File(std::string("pass") + pass + ".mkv");
    ASSERT_EQ(Convert(H264AacMp4(), out,
                      {{"vcodec", "mpeg4"},
                       {"b", "100000"},
                       {"an", "1"},
                       {"pass", pass},
                       {"passlogfile", prefix.c_str()}}),
              "")
        << pass;
    EXPECT_GT(FileSize(prefix + "-0.log"), 100) << pass;
  }
  const TMediaSummary summary = Summarize(dir.File("pass2.mkv"));
  ASSERT_NE(summary.First(AVMEDIA_TYPE_VIDEO), nullptr);
  EXPECT_EQ(summary.First(AVMEDIA_TYPE_VIDEO)->packets, 100);
}

TEST_F(EncodeTest, JoinedInputsReencodedIntoOneStream) {
  ASSERT_TRUE(job.OpenInput(H264AacMkv()));
  ASSERT_TRUE(job.OpenInput(H264AacMp4()));
  job.SetOption("vcodec", "mpeg4");
  job.SetOption("s", "80x60");  // scaled in both segments
  job.SetOption("acodec", "mp2");
  job.SetOption("ar", "48000");  // resampled in both segments
  const std::string out = dir.File("joined.mkv");
  ASSERT_EQ(job.OpenOutput(out, true), 2);
  job.StartJob(false);
  ASSERT_EQ(job.ErrorText(), "");
  const TMediaSummary summary = Summarize(out);
  const TStreamSummary* v = summary.First(AVMEDIA_TYPE_VIDEO);
  const TStreamSummary* a = summary.First(AVMEDIA_TYPE_AUDIO);
  ASSERT_TRUE(v && a);
  EXPECT_EQ(v->width, 80);
  EXPECT_EQ(v->packets, 200);
  EXPECT_NEAR(v->Duration(), 8.0, 0.08);
  EXPECT_EQ(a->sampleRate, 48000);
  EXPECT_NEAR(a->Duration(), 8.0, 0.1);
  // One continuous sound: its packets follow each other without a gap.
  EXPECT_NEAR(DecodeAudio(out).Seconds(), 8.0, 0.1);
}

// A DV output whose source has a little more picture than sound (variable rate, with a gap)
// ends with its sound instead of failing on a good file.
TEST_F(EncodeTest, DvOutputEndsWithTheSound) {
  const std::string source =
      MakeMedia("engine-vfr-gap.mkv",
                "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=sample_rate=48000 -t 4 "
                "-vf \"select='not(between(t,1,1.5))'\" -fps_mode vfr -af atrim=0:3.9 "
                "-c:v mpeg4 -c:a pcm_s16le");
  const std::string out = dir.File("out.dv");
  ASSERT_EQ(Convert(source, out,
                    {{"f", "dv"},
                     {"vcodec", "dvvideo"},
                     {"s", "720x576"},
                     {"r", "25"},
                     {"pix_fmt", "yuv420p"},
                     {"acodec", "pcm_s16le"},
                     {"ar", "48000"},
                     {"ac", "2"}}),
            "");
  EXPECT_TRUE(log.Contains(llWarning, "beyond the end of the sound, left out"));
  const TMediaSummary summary = Summarize(out);
  ASSERT_NE(summary.First(AVMEDIA_TYPE_VIDEO), nullptr);
  EXPECT_NEAR(summary.First(AVMEDIA_TYPE_VIDEO)->packets, 98, 1);  // 3.9 s of sound
}

// The progress of joined inputs is that of the one output stream: its time runs on into the
// second input and the last report counts the pictures of both.
TEST_F(EncodeTest, JoinedInputsReportTheProgressOfTheOutput) {
  ASSERT_TRUE(job.OpenInput(H264AacMkv()));
  ASSERT_TRUE(job.OpenInput(H264AacMkv()));
  job.SetOption("vcodec", "mpeg4");
  job.SetOption("acodec", "mp2");
  std::vector<TJobProgress> reports;
  job.OnProgress = [&](TCustomTranscodeJob*, const TJobProgress& p) { reports.push_back(p); };
  ASSERT_EQ(job.OpenOutput(dir.File("joined.mkv"), true), 2);
  job.StartJob(false);
  ASSERT_EQ(job.ErrorText(), "");
  ASSERT_FALSE(reports.empty());
  int64_t latest = 0;
  for (const TJobProgress& p : reports) {
    EXPECT_GE(p.timeUs, latest);
    latest = std::max(latest, p.timeUs);
  }
  EXPECT_NEAR(reports.back().timeUs, 8000000, 100000);
  EXPECT_EQ(reports.back().frameNumber, 200);
}

TEST_F(EncodeTest, TimestampJumpBackInAnMpegTsIsTakenOut) {
  // The same second of MPEG-TS twice: the times start again at the join.
  const std::string part =
      MakeMedia("engine-part.ts",
                "-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=sample_rate=44100 -t 1 "
                "-c:v mpeg2video -q:v 4 -c:a mp2");
  const std::string twice = dir.File("twice.ts");
  WriteFile(twice, ReadFile(part) + ReadFile(part));
  ASSERT_EQ(Convert(twice, dir.File("continuous.mkv"),
                    {{"vcodec", "mpeg4"}, {"acodec", "mp2"}, {"v", "3"}}),
            "");
  EXPECT_TRUE(log.Contains(llVerbose, "timestamp discontinuity"));
  const TMediaSummary summary = Summarize(dir.File("continuous.mkv"));
  const TStreamSummary* v = summary.First(AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(v, nullptr);
  EXPECT_NEAR(v->packets, 50, 1);  // without the correction the second half would be dropped
  EXPECT_NEAR(v->Duration(), 2.0, 0.08);
  EXPECT_NEAR(DecodeAudio(dir.File("continuous.mkv")).Seconds(), 2.0, 0.1);
}

TEST_F(EncodeTest, DecodingErrorsEndTheJobOnlyWithXerror) {
  // An MPEG-4 clip whose pictures are damaged in the middle of the file.
  const std::string clip =
      MakeMedia("engine-mpeg4.avi", "-f lavfi -i testsrc=size=160x120:rate=25 -c:v mpeg4 -t 2");
  std::string data = ReadFile(clip);
  for (size_t i = data.size() / 3; i < data.size() * 2 / 3; i += 7) data[i] = char(i * 31);
  const std::string damaged = dir.File("damaged.avi");
  WriteFile(damaged, data);
  for (const bool xerror : {false, true}) {
    job.ResetJob();
    log.Clear();
    job.SetOption("err_detect", "explode");  // before the input: a decoding option
    ASSERT_TRUE(job.OpenInput(damaged));
    if (xerror) job.SetOption("xerror", "");
    job.SetOption("vcodec", "mpeg4");
    ASSERT_EQ(job.OpenOutput(dir.File("garbled.mkv")), 1);
    job.StartJob(false);
    const char* text = "Error while decoding stream #0.0 (Video)";
    if (xerror) {
      // What was encoded before the damage is closed as a file of its own.
      EXPECT_EQ(job.ErrorText(),
                std::string(text) + "; the partial output is " + dir.File("garbled.mkv"));
      EXPECT_GT(DecodeVideo(dir.File("garbled.mkv")).size(), 0u);
    } else {
      EXPECT_EQ(job.ErrorText(), "");
      EXPECT_TRUE(log.Contains(llVerbose, text));
    }
  }
}

}  // namespace
}  // namespace marten::test
