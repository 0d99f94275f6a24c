// The sound path through whole jobs: resampling, sample formats, synchronisation, the frame
// queue and volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "EngineTestSupport.h"

namespace marten::test {
namespace {

using SoundPathTest = ConvertTest;

float Peak(const TDecodedAudio& a, int64_t from = 0) {
  float peak = 0;
  for (size_t i = from; i < a.samples.size(); ++i) peak = std::max(peak, std::fabs(a.samples[i]));
  return peak;
}

// 2 s of a 1 kHz tone, the same in both channels, stereo 48000 Hz float samples.
std::string FloatStereo48k() {
  return MakeMedia("engine-48k-flt.mkv",
                   "-f lavfi -i sine=frequency=1000:sample_rate=48000 -ac 2 -t 2 -c:a pcm_f32le");
}

TEST_F(SoundPathTest, StereoAt48kToMonoAt44k) {
  const std::string out = dir.File("mono.wav");
  ASSERT_EQ(Convert(FloatStereo48k(), out, {{"acodec", "pcm_s16le"}, {"ar", "44100"}, {"ac", "1"}}),
            "");
  EXPECT_TRUE(
      log.Contains(llVerbose, "Warning, using s16 intermediate sample format for resampling"));
  const TDecodedAudio a = DecodeAudio(out);
  EXPECT_EQ(a.sampleRate, 44100);
  EXPECT_EQ(a.channels, 1);
  EXPECT_NEAR(a.Seconds(), 2.0, 0.005);
  // Two equal channels mixed into one keep their level.
  EXPECT_NEAR(Peak(a), Peak(DecodeAudio(FloatStereo48k())), 0.005);
}

// A tone near the top of the band keeps its level through a rate change; a filter cut at 0.8
// of the band took 18 kHz at 44.1 kHz down to a whisper.
TEST_F(SoundPathTest, ResamplingKeepsTheTopOfTheBand) {
  for (const int hz : {1000, 12000, 18000}) {
    SCOPED_TRACE(hz);
    const std::string tone =
        MakeMedia("engine-tone-" + std::to_string(hz) + ".wav",
                  "-f lavfi -i sine=frequency=" + std::to_string(hz) +
                      ":sample_rate=48000 -ac 1 -t 1 -c:a pcm_f32le");
    const std::string out = dir.File("tone-" + std::to_string(hz) + ".wav");
    job.ResetJob();
    ASSERT_EQ(Convert(tone, out, {{"acodec", "pcm_f32le"}, {"ar", "44100"}}), "");
    // Past the filter's start-up, within 0.5 dB of the source.
    EXPECT_NEAR(Peak(DecodeAudio(out), 4410), Peak(DecodeAudio(tone)), 0.01);
  }
}

// Regression: the resampler's own mix put mono into stereo 3 dB lower.
TEST_F(SoundPathTest, MonoToStereoKeepsTheLevel) {
  const std::string mono = MakeMedia(
      "engine-mono-44k.wav", "-f lavfi -i sine=frequency=1000:sample_rate=44100 -ac 1 -t 1");
  const std::string out = dir.File("stereo.wav");
  ASSERT_EQ(Convert(mono, out, {{"acodec", "pcm_s16le"}, {"ar", "48000"}, {"ac", "2"}}), "");
  const TDecodedAudio a = DecodeAudio(out);
  ASSERT_EQ(a.channels, 2);
  float left = 0, right = 0;
  for (size_t i = 0; i + 1 < a.samples.size(); i += 2) {
    left = std::max(left, std::fabs(a.samples[i]));
    right = std::max(right, std::fabs(a.samples[i + 1]));
  }
  const float source = Peak(DecodeAudio(mono));
  EXPECT_NEAR(left, source, 0.01);
  EXPECT_NEAR(right, source, 0.01);
}

TEST_F(SoundPathTest, SampleFormatsConvertedWithoutResampling) {
  // Float samples to an encoder of signed 16-bit planar samples at the same rate.
  const std::string out = dir.File("s16p.mka");
  ASSERT_EQ(Convert(FloatStereo48k(), out, {{"acodec", "mp2"}, {"ab", "192000"}}), "");
  EXPECT_FALSE(log.Contains("Warning, using s16 intermediate"));
  const TDecodedAudio a = DecodeAudio(out);
  EXPECT_EQ(a.sampleRate, 48000);
  EXPECT_EQ(a.channels, 2);
  EXPECT_NEAR(a.Seconds(), 2.0, 0.05);
  EXPECT_NEAR(Peak(a, 4800), Peak(DecodeAudio(FloatStereo48k())), 0.01);
}

TEST_F(SoundPathTest, LateStartFilledWithSilenceOnlyWithAudioSync) {
  // Sound from 0.5 s to 2 s beside pictures from 0 s.
  const std::string late =
      MakeMedia("engine-late-audio.mkv",
                "-f lavfi -i testsrc=size=64x48:rate=25 -itsoffset 0.5 -f lavfi -i "
                "sine=frequency=440:sample_rate=44100 -t 2 -c:v mpeg4 -c:a pcm_s16le");
  ASSERT_EQ(Convert(late, dir.File("synced.wav"),
                    {{"vn", "1"}, {"acodec", "pcm_s16le"}, {"async", "1"}, {"v", "3"}}),
            "");
  EXPECT_EQ(log.Count("adding 22050 audio samples of silence"), 1);
  EXPECT_EQ(log.Count("audio samples of silence"), 1);  // later small drifts are left alone
  TDecodedAudio a = DecodeAudio(dir.File("synced.wav"));
  EXPECT_NEAR(a.Seconds(), 2.0, 0.03);
  ASSERT_EQ(a.channels, 1);
  EXPECT_EQ(*std::max_element(a.samples.begin(), a.samples.begin() + 22050), 0.0f);
  EXPECT_GT(Peak(a, 23000), 0.1f);
  // Without it a file without times starts with the first sample.
  job.ResetJob();
  ASSERT_EQ(Convert(late, dir.File("plain.wav"), {{"vn", "1"}, {"acodec", "pcm_s16le"}}), "");
  a = DecodeAudio(dir.File("plain.wav"));
  EXPECT_NEAR(a.Seconds(), 1.5, 0.03);
  EXPECT_GT(Peak(a), 0.1f);
}

TEST_F(SoundPathTest, WithoutAudioSyncTheSoundTimesRunOnFromTheSamples) {
  // Matroska keeps whole milliseconds: restarting each frame from its packet's rounded time
  // leaves gaps of a few samples, and the DV muxer (exactly 1920 samples to each PAL picture,
  // whatever the times) then runs short of sound within the first second.
  const std::string clip =
      MakeMedia("engine-ms-times.mkv",
                "-f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i "
                "sine=frequency=440:sample_rate=44100 -t 2 -ac 2 -c:v mpeg4 -c:a aac");
  ASSERT_EQ(Convert(clip, dir.File("pal.dv"),
                    {{"vcodec", "dvvideo"},
                     {"s", "720x576"},
                     {"r", "25"},
                     {"acodec", "pcm_s16le"},
                     {"ar", "48000"}}),
            "");
  const TDecodedAudio a = DecodeAudio(dir.File("pal.dv"));
  EXPECT_EQ(a.sampleRate, 48000);
  EXPECT_NEAR(a.Seconds(), 2.0, 0.1);
}

TEST_F(SoundPathTest, DriftCompensatedThroughTheResampler) {
  // The sound's times run 1 % slow against its samples, so it drifts slowly out of step.
  job.SetOption("itsscale", "0:1.01");
  ASSERT_EQ(Convert(AudioOnlyWav(), dir.File("stretched.wav"),
                    {{"acodec", "pcm_s16le"}, {"async", "100"}, {"v", "3"}}),
            "");
  EXPECT_TRUE(log.Contains("compensating audio timestamp drift:"));
  const TDecodedAudio a = DecodeAudio(dir.File("stretched.wav"));
  // About 100 samples more per second of input, far less than the 1 % drift.
  EXPECT_GT(a.Frames(), 88200 + 100);
  EXPECT_LE(a.Frames(), 88200 + 2 * 100 + 50);
}

TEST_F(SoundPathTest, WholeFramesForFrameSizeEncoders) {
  // 1000 samples per packet into an encoder of 1152-sample frames: one second, 44100 samples,
  // gives 38 full frames and a last one padded with silence.
  const std::string chunks =
      MakeMedia("engine-1000.mkv",
                "-f lavfi -i sine=frequency=440:sample_rate=44100:samples_per_frame=1000 -t 1 "
                "-c:a pcm_s16le");
  ASSERT_EQ(Convert(chunks, dir.File("frames.mp2"), {{"acodec", "mp2"}}), "");
  const TMediaSummary mp2 = Summarize(dir.File("frames.mp2"));
  const TStreamSummary* a = mp2.First(AVMEDIA_TYPE_AUDIO);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->packets, 39);
  // Encoders that take a short last frame get one: the stream ends with the sound.
  job.ResetJob();
  ASSERT_EQ(Convert(chunks, dir.File("short.m4a"), {{"acodec", "aac"}}), "");
  const TMediaSummary m4a = Summarize(dir.File("short.m4a"));
  const TStreamSummary* aac = m4a.First(AVMEDIA_TYPE_AUDIO);
  ASSERT_NE(aac, nullptr);
  EXPECT_NEAR(aac->endTime, 1.0, 0.002);
}

TEST_F(SoundPathTest, VolumeOnIntegerAndFloatSamples) {
  for (const std::string& input : {AudioOnlyWav(), FloatStereo48k()}) {
    job.ResetJob();
    const std::string out = dir.File("quiet.wav");
    ASSERT_EQ(Convert(input, out, {{"acodec", "pcm_s16le"}, {"vol", "128"}}), "");
    EXPECT_NEAR(Peak(DecodeAudio(out)), Peak(DecodeAudio(input)) / 2, 0.001) << input;
  }
  // Stream copy cannot change the volume.
  job.ResetJob();
  EXPECT_EQ(Convert(AudioOnlyWav(), dir.File("copy.wav"), {{"acodec", "copy"}, {"vol", "128"}}),
            "-acodec copy and -vol are incompatible (frames are not decoded)");
}

}  // namespace
}  // namespace marten::test
