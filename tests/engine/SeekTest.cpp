// Accurate starts: an input opened with a start time converts from that time on, in every
// container, with pictures and sound starting together; stream copies start at the key frame
// before it; subtitles follow a start time on either side.
#include <gtest/gtest.h>

#include <cmath>

#include "EngineTestSupport.h"
#include "engine/SeekTrim.h"

namespace marten::test {
namespace {

TEST(SeekTrim, PicturesBeforeTheTargetAreDropped) {
  EXPECT_TRUE(StartsBeforeSeekTarget(2'960'000, 3'000'000));
  EXPECT_FALSE(StartsBeforeSeekTarget(3'000'000, 3'000'000));
  EXPECT_FALSE(StartsBeforeSeekTarget(2'999'500, 3'000'000));  // rounding of the times
  EXPECT_FALSE(StartsBeforeSeekTarget(3'040'000, 3'000'000));
}

TEST(SeekTrim, SoundIsCutAtTheTargetToTheSample) {
  const struct {
    int64_t timeUs;
    int samples;
    int64_t cut;
  } cases[] = {
      {3'000'000, 1024, 0},     // at the target
      {2'990'000, 1024, 441},   // 10 ms before
      {2'900'000, 1024, 1024},  // wholly before
      {2'999'500, 1024, 0},     // within the rounding of the times
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SamplesBeforeSeekTarget(c.timeUs, 44100, c.samples, 3'000'000), c.cut) << c.timeUs;
  }
}

// Synthetic frames: sample i of channel c holds 100 * c + i, planar and packed.
TEST(SeekTrim, CuttingMovesEveryPlane) {
  for (const AVSampleFormat format : {AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_S16}) {
    SCOPED_TRACE(av_get_sample_fmt_name(format));
    AVFramePtr frame = MakeFrame();
    frame->format = format;
    frame->nb_samples = 10;
    frame->sample_rate = 44100;
    av_channel_layout_default(&frame->ch_layout, 2);
    ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);
    const bool planar = av_sample_fmt_is_planar(format);
    auto sample = [&](const AVFrame* f, int c, int i) {
      const auto* p = reinterpret_cast<const int16_t*>(f->extended_data[planar ? c : 0]);
      return planar ? p[i] : p[2 * i + c];
    };
    for (int c = 0; c < 2; ++c) {
      for (int i = 0; i < 10; ++i) {
        auto* p = reinterpret_cast<int16_t*>(frame->extended_data[planar ? c : 0]);
        (planar ? p[i] : p[2 * i + c]) = static_cast<int16_t>(100 * c + i);
      }
    }
    ASSERT_TRUE(CutLeadingSamples(frame.get(), 4));
    EXPECT_EQ(frame->nb_samples, 6);
    for (int c = 0; c < 2; ++c) {
      EXPECT_EQ(sample(frame.get(), c, 0), 100 * c + 4);
      EXPECT_EQ(sample(frame.get(), c, 5), 100 * c + 9);
    }
    EXPECT_FALSE(CutLeadingSamples(frame.get(), 7));
    EXPECT_EQ(frame->nb_samples, 6);
  }
}

class SeekTest : public ConvertTest {
 protected:
  // 12 s at 25 pictures/s with key frames 8 s apart; picture n has the flat luma
  // 16 + 2 * (n mod 100), so a decoded picture tells which one it is.
  static std::string Source() {
    return MakeMedia("seek-gop8.mkv",
                     "-f lavfi -i color=black:size=160x120:rate=25 -f lavfi "
                     "-i sine=frequency=440:sample_rate=44100 -t 12 -ac 2 "
                     "-vf geq=lum='16+2*mod(N\\,100)':cb=128:cr=128 -c:v libx264 -g 200 "
                     "-keyint_min 200 -sc_threshold 0 -pix_fmt yuv420p -c:a aac");
  }
  // The source picture a decoded picture shows.
  static int PictureNumber(const AVFrame* f) {
    return static_cast<int>(std::lround((Luma(f, f->width / 2, f->height / 2) - 16) / 2.0));
  }
};

// --trim 3-7 on a file whose key frames are 8 s apart: 4 s, from the picture at 3 s, with
// the sound beside it.
TEST_F(SeekTest, ReencodedTrimStartsOnTheMarkInEveryContainer) {
  const struct {
    const char* file;
    TOptionList options;
    bool video;
  } cases[] = {
      {"trim.mp4", {{"vcodec", "mpeg4"}, {"acodec", "aac"}}, true},
      {"trim.avi", {{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}}, true},
      {"trim.wmv", {{"vcodec", "wmv2"}, {"acodec", "wmav2"}}, true},
      {"trim.flv", {{"vcodec", "flv"}, {"acodec", "libmp3lame"}}, true},
      {"trim.mkv", {{"vcodec", "mpeg4"}, {"acodec", "aac"}}, true},
      {"trim.ts", {{"vcodec", "mpeg2video"}, {"acodec", "mp2"}}, true},
      {"trim.mpg", {{"target", "pal-dvd"}}, true},
      {"trim.dv", {{"target", "pal-dv"}}, true},
      {"trim.mp3", {{"vn", "1"}, {"acodec", "libmp3lame"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    job.ResetJob();
    job.SetOption("ss", "3");
    TOptionList options = c.options;
    options.emplace_back("t", "4");
    const std::string out = dir.File(c.file);
    ASSERT_EQ(Convert(Source(), out, options), "");
    const TMediaSummary summary = Summarize(out);
    const TStreamSummary* a = summary.First(AVMEDIA_TYPE_AUDIO);
    ASSERT_NE(a, nullptr);
    EXPECT_NEAR(a->Duration(), 4.0, 0.06);
    const TDecodedAudio sound = DecodeAudio(out);
    EXPECT_NEAR(sound.Seconds(), 4.0, 0.08);
    if (!c.video) continue;
    const TStreamSummary* v = summary.First(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(v, nullptr);
    EXPECT_NEAR(v->Duration(), 4.0, 0.041);
    const std::vector<AVFramePtr> pictures = DecodeVideo(out, 1);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(PictureNumber(pictures[0].get()), 75);  // 3 s at 25 pictures/s
    // The streams start together, within a picture (ASF's muxer puts the first picture 46 ms
    // after the sound, in the ffmpeg program's files as well). Whether what is heard is in step
    // with what is seen is the timing test's matter.
    EXPECT_NEAR(v->firstTime, a->firstTime, 0.047);
  }
}

// A stream copy cannot start between key frames: it starts at the one before the mark, as the
// ffmpeg program's does, and still ends 4 s after the mark.
TEST_F(SeekTest, CopiedTrimStartsAtTheKeyFrameBeforeTheMark) {
  job.SetOption("ss", "3");
  const std::string out = dir.File("copy.mkv");
  ASSERT_EQ(Convert(Source(), out, {{"vcodec", "copy"}, {"acodec", "copy"}, {"t", "4"}}), "");
  const std::vector<AVFramePtr> pictures = DecodeVideo(out, 1);
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(PictureNumber(pictures[0].get()), 0);
  EXPECT_NEAR(Summarize(out).First(AVMEDIA_TYPE_VIDEO)->Duration(), 7.0, 0.1);
}

}  // namespace
}  // namespace marten::test
