#include <gtest/gtest.h>

#include <vector>

#include "engine/SoundMath.h"

namespace marten {
namespace {

TEST(SoundMathTest, BufferSizesForOneCall) {
  // 1000 stereo s16 samples at 48000 Hz into mono s16 at 44100 Hz for a frame size of 1152:
  // n = 1000 -> (1000 * 44100 + 48000) / 48000 = 919 -> 2 * 919 + 10000 = 11838 samples.
  const TAudioBufferSizes sizes = AudioBufferSizes(4000, {2, 2, 48000}, {2, 1, 44100}, 1152, 0);
  EXPECT_EQ(sizes.workBytes, 11838 * 2);
  EXPECT_EQ(sizes.outBytes, 11838 * 2 + 16384);
  // Coded samples wider than the sample format widen the output buffer.
  const TAudioBufferSizes wide = AudioBufferSizes(4000, {2, 2, 48000}, {2, 1, 44100}, 1152, 24);
  EXPECT_EQ(wide.outBytes, 11838 * 2 * 24 / 16 + 16384);
  EXPECT_FALSE(sizes.TooLarge());
  EXPECT_TRUE(AudioBufferSizes(int64_t(1) << 40, {2, 1, 8000}, {8, 8, 96000}, 0, 0).TooLarge());
}

TEST(SoundMathTest, VolumeScalesAndClips) {
  std::vector<int16_t> s16 = {1000, -1000, 20000, -20000, 0};
  uint8_t* planes[] = {reinterpret_cast<uint8_t*>(s16.data())};
  ApplyVolume(planes, 1, 5, AV_SAMPLE_FMT_S16, 512);
  EXPECT_EQ(s16, (std::vector<int16_t>{2000, -2000, 32767, -32768, 0}));
  ApplyVolume(planes, 1, 5, AV_SAMPLE_FMT_S16, 128);  // (x * 128 + 128) >> 8
  EXPECT_EQ(s16, (std::vector<int16_t>{1000, -1000, 16384, -16384, 0}));

  std::vector<float> left = {0.5f, -0.25f}, right = {1.0f, 0.0f};
  uint8_t* planar[] = {reinterpret_cast<uint8_t*>(left.data()),
                       reinterpret_cast<uint8_t*>(right.data())};
  ApplyVolume(planar, 2, 2, AV_SAMPLE_FMT_FLTP, 64);
  EXPECT_EQ(left, (std::vector<float>{0.125f, -0.0625f}));
  EXPECT_EQ(right, (std::vector<float>{0.25f, 0.0f}));

  std::vector<uint8_t> u8 = {128, 228, 28, 255};  // centred on 128
  uint8_t* bytes[] = {u8.data()};
  ApplyVolume(bytes, 1, 4, AV_SAMPLE_FMT_U8, 512);
  EXPECT_EQ(u8, (std::vector<uint8_t>{128, 255, 0, 255}));
}

TEST(SoundMathTest, SynchronisationSteps) {
  const struct {
    double delta;
    bool atStart;
    int audioSync;
    TAudioSyncStep expected;
  } cases[] = {
      {50, true, 1, {asNone, 0, 0}},  // small drifts are left alone
      {-50, true, 1, {asNone, 0, 0}},
      {22050, true, 1, {asInsertSilence, 24000, 0}},  // 0.5 s late at the start
      {-441, true, 1, {asDrop, 480, 0}},
      {300, false, 1, {asNone, 0, 0}},            // later small drift: nothing with async 1
      {300, false, 100, {asCompensate, 0, 100}},  // stretched by at most async samples
      {-60, false, 100, {asCompensate, 0, -60}},
      {5000, false, 100, {asInsertSilence, 5442, 0}},  // beyond 0.1 s: corrected at once
  };
  for (const auto& c : cases) {
    const TAudioSyncStep step = AudioSyncStep(c.delta, 48000, 44100, c.atStart, 0.1, c.audioSync);
    EXPECT_EQ(step.action, c.expected.action) << c.delta;
    EXPECT_EQ(step.inputSamples, c.expected.inputSamples) << c.delta;
    EXPECT_EQ(step.compensation, c.expected.compensation) << c.delta;
  }
}

}  // namespace
}  // namespace marten
