#include <gtest/gtest.h>

#include <ctime>

#include "base/MainThreadQueue.h"
#include "codec/CodecLoader.h"
#include "converter/OptionApplication.h"

namespace marten {
namespace {

class OptionApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CodecLoader::LoadSet(EngineLibraries()));
    RegisterMainThread();
    job.ResetJob();
  }
  const TJobOptions& Opt() const { return job.Options(); }
  int64_t AudioBitRate() const {
    int64_t value = 0;
    av_opt_get_int(job.CodecOptionDefaults()->CodecSet(AVMEDIA_TYPE_AUDIO), "b", 0, &value);
    return value;
  }

  TCustomTranscodeJob job;
};

TEST_F(OptionApplicationTest, MarkerAndLineBreaksGiveTheSameOptions) {
  for (const char* text : {"ab=64000<CRLF>ar=22050", "ab=64000\r\nar=22050"}) {
    job.ResetJob();
    ApplyOptionString(job, text, true);
    EXPECT_EQ(Opt().sampleRate, 22050) << text;
    EXPECT_EQ(AudioBitRate(), 64000) << text;
  }
}

TEST_F(OptionApplicationTest, CodecKeysOnlyWhenAllowed) {
  ApplyOptionString(job, "VCodec=mpeg4\nacodec=mp2\nscodec=srt\ns=320x240\nar=8000", false);
  EXPECT_EQ(Opt().codec[skVideo].name, "");
  EXPECT_EQ(Opt().codec[skAudio].name, "");
  EXPECT_EQ(Opt().frameWidth, 0);
  EXPECT_EQ(Opt().sampleRate, 8000) << "other keys still apply";

  ApplyOptionString(job, "VCodec=mpeg4\nacodec=mp2\nscodec=srt\ns=320x240", true);
  EXPECT_EQ(Opt().codec[skVideo].name, "mpeg4");
  EXPECT_EQ(Opt().codec[skAudio].name, "mp2");
  EXPECT_EQ(Opt().codec[skSubtitle].name, "srt");
  EXPECT_EQ(Opt().frameWidth, 320);
}

TEST_F(OptionApplicationTest, StreamPresetAndFilterKeysAreLeftToTheOutput) {
  // A preset that does not exist would be refused if it were loaded here.
  ApplyOptionString(job,
                    "vf=crop=8:8:0:0\nvfilters=x\nvpre=nosuch\napre=nosuch\nspre=nosuch\n"
                    "newaudio=\nnewvideo=\nnewsubtitle=",
                    true);
  EXPECT_EQ(Opt().videoFilters, "");
}

TEST_F(OptionApplicationTest, ValueKeepsEverythingAfterTheFirstEquals) {
  ApplyOptionString(job, "metadata=title=a=b", true);
  ASSERT_EQ(Opt().metadata.size(), 1u);
  EXPECT_EQ(Opt().metadata[0].first, "title");
  EXPECT_EQ(Opt().metadata[0].second, "a=b");
}

TEST_F(OptionApplicationTest, RefusalEndsTheWalk) {
  try {
    ApplyOptionString(job, "ar=8000\nr=fast\nac=1", true);
    ADD_FAILURE() << "no refusal";
  } catch (const EngineException& e) {
    EXPECT_STREQ(e.what(), "Incorrect frame rate");
  }
  EXPECT_EQ(Opt().sampleRate, 8000);
  EXPECT_EQ(Opt().channels, 2) << "lines after the refusal are not applied";
}

TEST_F(OptionApplicationTest, InputRecord) {
  TInputOptions in;
  ApplyInputOptions(job, in);
  EXPECT_EQ(Opt().format, "");
  EXPECT_EQ(Opt().startTimeUs, 0);
  EXPECT_EQ(Opt().programId, 0);

  in.FileFormat = "mpegts";
  in.StartTime = 2500000;
  in.ProgramID = 7;
  in.ExtOptions = "acodec=mp2<CRLF>f=avi";
  ApplyInputOptions(job, in);
  EXPECT_EQ(Opt().format, "mpegts") << "the record's format comes after the option string";
  EXPECT_EQ(Opt().startTimeUs, 2500000);
  EXPECT_EQ(Opt().programId, 7);
  EXPECT_EQ(Opt().codec[skAudio].name, "mp2");
}

TEST_F(OptionApplicationTest, OutputFieldsUnderTheirConditions) {
  TOutputOptions defaults;
  ApplyOutputOptions(job, defaults, 0);
  EXPECT_EQ(Opt().volume, 256);
  EXPECT_EQ(Opt().channels, 2);
  EXPECT_FALSE(Opt().disabled[skAudio]);
  EXPECT_EQ(Opt().videoSync, -1);
  EXPECT_EQ(Opt().recordingTimeUs, INT64_MAX);
  EXPECT_EQ(Opt().recordingTimestamp, 0);
  EXPECT_TRUE(Opt().metadata.empty());
  EXPECT_FLOAT_EQ(Opt().muxDelay, 0.7f);

  TOutputOptions o;
  o.FileFormat = "matroska";
  o.MuxDelay = 0.2f;
  o.AudioVolume = 0;  // 0 is applied: silence
  o.AudioChannels = 1;
  o.AudioSampleRate = 22050;
  o.AudioBitrate = 96000;
  o.AudioLanguage = "eng";
  o.AudioSync = 1;
  o.DisableVideo = true;
  o.DisableSubtitle = true;
  o.FrameRate = "ntsc";
  o.VideoSync = 0;
  o.VideoTag = "XVID";
  o.InputSync = true;
  o.CopyTimestamps = true;
  o.StartTime = 1000000;
  o.Duration = 30000000;
  ApplyOutputOptions(job, o, 0);
  EXPECT_EQ(Opt().format, "matroska");
  EXPECT_FLOAT_EQ(Opt().muxDelay, 0.2f);
  EXPECT_EQ(Opt().volume, 0);
  EXPECT_EQ(Opt().channels, 1);
  EXPECT_EQ(Opt().sampleRate, 22050);
  EXPECT_EQ(AudioBitRate(), 96000);
  EXPECT_EQ(Opt().language[skAudio], "eng");
  EXPECT_EQ(Opt().audioSync, 1);
  EXPECT_TRUE(Opt().disabled[skVideo]);
  EXPECT_TRUE(Opt().disabled[skSubtitle]);
  EXPECT_EQ(Opt().frameRateNum, 30000);
  EXPECT_EQ(Opt().videoSync, 0);
  EXPECT_EQ(Opt().codecTag[skVideo], 0x44495658u);
  EXPECT_TRUE(Opt().inputSync);
  EXPECT_TRUE(Opt().copyTimestamps);
  EXPECT_EQ(Opt().startTimeUs, 1000000);
  EXPECT_EQ(Opt().recordingTimeUs, 30000000);
  EXPECT_EQ(job.ExpectedTotalDuration(), 30000000);

  // "Always" fields are applied even when they hold their defaults.
  ApplyOutputOptions(job, defaults, 0);
  EXPECT_EQ(Opt().language[skAudio], "");
  EXPECT_EQ(Opt().audioSync, 0);
  EXPECT_EQ(Opt().videoSync, -1);
  EXPECT_FALSE(Opt().inputSync);
}

TEST_F(OptionApplicationTest, CodecDefaultsFromTheRecordOrTheOptionString) {
  TOutputOptions o;
  o.AudioCodec = "mp2";
  o.ExtOptions = "acodec=ac3<CRLF>newaudio=";
  ApplyOutputOptions(job, o, 0);
  EXPECT_EQ(Opt().codec[skAudio].name, "mp2");

  job.ResetJob();
  o.AudioCodec = "";
  ApplyOutputOptions(job, o, 0);
  EXPECT_EQ(Opt().codec[skAudio].name, "ac3");
}

TEST_F(OptionApplicationTest, FrameSizeAndFiltersComeLast) {
  TOutputOptions o;
  o.ExtOptions = "s=640x480\nvf=hflip";
  ApplyOutputOptions(job, o, 0);
  EXPECT_EQ(Opt().frameWidth, 640);
  EXPECT_EQ(Opt().videoFilters, "hflip");

  job.ResetJob();
  o.FrameSize = "320x240";
  o.VideoFilters = "vflip";
  ApplyOutputOptions(job, o, 0);
  EXPECT_EQ(Opt().frameWidth, 320);
  EXPECT_EQ(Opt().videoFilters, "vflip");
}

TEST_F(OptionApplicationTest, PresetsAndTarget) {
  TOutputOptions o;
  o.VideoCodec = "libx264";
  o.VideoPreset = "ultrafast";  // found as libx264-ultrafast
  o.TargetType = 3;
  o.TargetNorm = 1;
  ApplyOutputOptions(job, o, 0);
  EXPECT_EQ(Opt().format, "dvd");
  EXPECT_EQ(Opt().frameWidth, 720);
  EXPECT_EQ(Opt().frameHeight, 576);
  EXPECT_EQ(Opt().codec[skVideo].name, "libx264") << "the record's codec comes after the target";

  job.ResetJob();
  o = TOutputOptions{};
  o.VideoPreset = "nosuchpreset";
  EXPECT_THROW(ApplyOutputOptions(job, o, 0), EngineException);
}

TEST_F(OptionApplicationTest, MetadataInItsOrder) {
  TOutputOptions o;
  o.Metadata.Genre = "Pop";
  o.Metadata.Title = "T";
  o.Metadata.Track = 4;
  o.Metadata.Year = 2009;
  o.Metadata.Album = "A";
  o.Metadata.Author = "Ann";
  o.Metadata.Comment = "C";
  o.Metadata.Copyright = "(c)";
  ApplyOutputOptions(job, o, 0);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"date", "2009"},     {"track", "4"},   {"title", "T"}, {"artist", "Ann"},
      {"copyright", "(c)"}, {"comment", "C"}, {"album", "A"}, {"genre", "Pop"}};
  EXPECT_EQ(Opt().metadata, expected);
}

TEST_F(OptionApplicationTest, TimeStampFromALocalDateTime) {
  TOutputOptions o;
  o.Metadata.TimeStamp = 43832.5;  // 2020-01-02 12:00 local standard time
  ApplyOutputOptions(job, o, 3600);
  EXPECT_EQ(Opt().recordingTimestamp, 1577966400 - 3600);

  job.ResetJob();
  o.Metadata.TimeStamp = 0;  // now
  const int64_t before = time(nullptr);
  ApplyOutputOptions(job, o, 3600);
  EXPECT_GE(Opt().recordingTimestamp, before);
  EXPECT_LE(Opt().recordingTimestamp, time(nullptr));
}

TEST(RecordingTimeStamp, Rules) {
  EXPECT_FALSE(RecordingTimeStamp(-1.0, 1000, 0).has_value());
  EXPECT_EQ(RecordingTimeStamp(0.0, 1000, 7200), 1000);
  EXPECT_EQ(RecordingTimeStamp(25569.0, 1000, 0), 0);
  EXPECT_EQ(RecordingTimeStamp(25569.0, 1000, 7200), -7200);
  EXPECT_EQ(RecordingTimeStamp(43832.5, 0, -18000), 1577966400 + 18000);
  EXPECT_EQ(TimeStampOptionText(1577966400), "2020-01-02T12:00:00Z");
  EXPECT_EQ(TimeStampOptionText(0), "1970-01-01T00:00:00Z");
}

}  // namespace
}  // namespace marten
