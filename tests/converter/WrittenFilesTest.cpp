/*
 * Runs conversions and reads the written files back with TMediaProbe. It checks that the codec of
 * an added audio stream, metadata text and the creation time stamp reach the output. Each test
 * adds all its tasks first, starts one batch with StartTask(0), then matches results to cases by
 * task index or by file name.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "ConverterTestSupport.h"
#include "probe/MediaProbe.h"

namespace marten::test {
namespace {

using WrittenFilesTest = ConverterTest;

// Lists the codec IDs of the file's audio streams in stream order; EXPECT_TRUE rather than
// ASSERT_TRUE lets the helper return a value.
std::vector<AVCodecID> AudioCodecsOf(const std::string& file) {
  TMediaProbe probe;
  std::vector<AVCodecID> ids;
  EXPECT_TRUE(probe.LoadFile(file)) << probe.LastError();
  for (int i = 0; i < probe.StreamCount(); ++i) {
    const AVStream* st = probe.FormatContext()->streams[i];
    if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) ids.push_back(st->codecpar->codec_id);
  }
  return ids;
}

// The record's codec serves the first audio stream, the option line the added one; without a
// record codec the option line serves both.
TEST_F(WrittenFilesTest, AddedAudioStreamsTakeTheirCodecFromTheOptionString) {
  // The source holds PCM audio, so every case encodes audio and the written codecs show which
  // option chose them.
  const std::string input =
      MakeMedia("conv-pcm.mkv",
                "-f lavfi -i testsrc=size=64x48:rate=10:duration=1 "
                "-f lavfi -i sine=duration=1:sample_rate=44100 -c:v mpeg4 -c:a pcm_s16le");
  const struct {
    const char* recordCodec;
    const char* lineCodec;
    std::vector<AVCodecID> codecs;
  } cases[] = {
      {"mp2", "ac3", {AV_CODEC_ID_MP2, AV_CODEC_ID_AC3}},
      {"", "ac3", {AV_CODEC_ID_AC3, AV_CODEC_ID_AC3}},
      {"mp2", "pcm_s16be", {AV_CODEC_ID_MP2, AV_CODEC_ID_PCM_S16BE}},
      {"", "pcm_s16be", {AV_CODEC_ID_PCM_S16BE, AV_CODEC_ID_PCM_S16BE}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const int task = conv->AddTask(input);
    // Tasks are added in order, so task i writes i.mkv and its TaskIndex later selects cases[i].
    ASSERT_EQ(task, static_cast<int>(i)) << conv->LastError();
    TOutputOptions out;
    out.VideoCodec = "copy";
    out.AudioCodec = cases[i].recordCodec;
    out.ExtOptions = std::string("acodec=") + cases[i].lineCodec + "<CRLF>newaudio=";
    ASSERT_TRUE(conv->SetOutputFile(task, dir.File(std::to_string(i) + ".mkv"), &out))
        << conv->LastError();
  }
  conv->StartTask(0);
  int ended = 0;
  for (const auto& e : events.Terminate()) {
    // The final notification, with TaskIndex -1, belongs to no case.
    if (e.info.TaskIndex < 0) continue;
    ++ended;
    const auto& c = cases[e.info.TaskIndex];
    SCOPED_TRACE(std::string(c.recordCodec) + " / " + c.lineCodec);
    ASSERT_FALSE(e.info.Failed) << e.info.ErrorMessage;
    EXPECT_EQ(AudioCodecsOf(dir.File(std::to_string(e.info.TaskIndex) + ".mkv")), c.codecs);
  }
  // As many task notifications as cases must arrive.
  EXPECT_EQ(ended, static_cast<int>(std::size(cases)));
}

TEST_F(WrittenFilesTest, MetadataAndTimeStampReachTheFile) {
  const int task = conv->AddTask(ShortVideo(1));
  TOutputOptions out = CopyToMatroska();
  out.Metadata.TimeStamp = 0;  // now
  out.Metadata.Title = "Holiday";
  out.Metadata.Comment = "first day";
  // This is taken before SetOutputFile, so the stamp written for "now" must fall between this
  // value and the end of the run.
  const int64_t before = time(nullptr);
  ASSERT_TRUE(conv->SetOutputFile(task, dir.File("tagged.mkv"), &out)) << conv->LastError();
  conv->StartTask(0);

  TMediaProbe probe;
  ASSERT_TRUE(probe.LoadFile(dir.File("tagged.mkv")));
  TFileStreamInfo info;
  probe.GetFileStreamInfo(info);
  EXPECT_EQ(info.Title, "Holiday");
  EXPECT_EQ(info.Comment, "first day");
  EXPECT_GE(info.TimeStamp, before);
  EXPECT_LE(info.TimeStamp, time(nullptr));

  // The list stays locked after the batch, so it must be cleared before the second task is added,
  // which again gets index 0.
  conv->ClearTasks();
  const int second = conv->AddTask(ShortVideo(1));
  out = CopyToMatroska();  // TimeStamp -1: no stamp
  ASSERT_TRUE(conv->SetOutputFile(second, dir.File("plain.mkv"), &out));
  conv->StartTask(0);
  ASSERT_TRUE(probe.LoadFile(dir.File("plain.mkv")));
  probe.GetFileStreamInfo(info);
  // Without a stamp, the probe reads the time stamp back as 0.
  EXPECT_EQ(info.TimeStamp, 0);
}

// Regression: the record's Author and Year went in as "author" and "year", keys that the MP4, MOV,
// AVI, Matroska and MP3 muxers do not write.
TEST_F(WrittenFilesTest, RegressionAuthorAndYearReachTheFileUnderTheKeysMuxersWrite) {
  const std::string tone =
      MakeMedia("conv-tone.wav", "-f lavfi -i sine=duration=0.5:sample_rate=44100");
  const struct {
    const char* Name;
    const char* Codec;
  } cases[] = {{"a.mp4", "aac"},        {"a.m4a", "aac"},        {"a.mov", "aac"},
               {"a.avi", "libmp3lame"}, {"a.mkv", "libmp3lame"}, {"a.mp3", "libmp3lame"}};
  // Each container gets one task; all run in one batch, and then each file is read back.
  for (const auto& c : cases) {
    const int task = conv->AddTask(tone);
    ASSERT_GE(task, 0) << conv->LastError();
    TOutputOptions out;
    out.AudioCodec = c.Codec;
    out.Metadata.Author = "Ann Example";
    out.Metadata.Year = 2009;
    out.Metadata.Title = "Tone";
    ASSERT_TRUE(conv->SetOutputFile(task, dir.File(c.Name), &out)) << conv->LastError();
  }
  conv->StartTask(0);
  for (const auto& c : cases) {
    TMediaProbe probe;
    ASSERT_TRUE(probe.LoadFile(dir.File(c.Name))) << c.Name;
    TFileStreamInfo info;
    probe.GetFileStreamInfo(info);
    EXPECT_EQ(info.Author, "Ann Example") << c.Name;
    EXPECT_EQ(info.Year, 2009) << c.Name;
    EXPECT_EQ(info.Title, "Tone") << c.Name;
  }
}

}  // namespace
}  // namespace marten::test
