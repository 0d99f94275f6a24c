// The end of playback: reported once, after the last picture, with sound and pictures of
// different lengths.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>

#include "player/PlayerFixture.h"

namespace marten {
namespace {

using namespace std::chrono_literals;
using test::FrameNumber;
using test::Idle;
using test::WaitFor;

using Clock = std::chrono::steady_clock;

struct TEndCase {
  const char* name;
  std::string (*file)();
  int lastFrame;
};

std::ostream& operator<<(std::ostream& out, const TEndCase& c) {
  return out << c.name;
}

class EndReportTest : public test::PlayerFixture, public ::testing::WithParamInterface<TEndCase> {};

// A host rewinds on psEnd, so it must come once and only after the last picture was shown.
TEST_P(EndReportTest, ComesOnceAfterTheLastPicture) {
  const TEndCase& c = GetParam();
  std::vector<int> shownAtEnd;  // main thread only
  recorder.SetStateAction([&](TPlayState state) {
    if (state == psEnd && shownAtEnd.empty()) shownAtEnd = ShownFrames();
  });
  ASSERT_TRUE(Open(c.file(), false));
  ASSERT_TRUE(WaitFor([&] { return HasState(psEnd); }));
  Idle(500ms);
  EXPECT_EQ(recorder.Count(psEnd), 1);
  ASSERT_FALSE(shownAtEnd.empty());
  EXPECT_EQ(shownAtEnd.back(), c.lastFrame);
  EXPECT_EQ(LastShownFrame(), c.lastFrame);
  EXPECT_EQ(recorder.LastPosition(), recorder.Duration());
}

INSTANTIATE_TEST_SUITE_P(
    Files, EndReportTest,
    ::testing::Values(TEndCase{"PicturesOnly", test::CounterVideo, 49},
                      TEndCase{"ShorterSound", [] { return test::CounterWithSound(2, 1); }, 49},
                      TEndCase{"LongerSound", [] { return test::CounterWithSound(1, 2); }, 24}),
    [](const ::testing::TestParamInfo<TEndCase>& info) { return info.param.name; });

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// When the sound ends the pictures follow the system clock: the last 4 s of a 10 s file with 6 s
// of sound play in 4 s. Compared are the pictures' lateness against their timestamps soon after
// the sound and at the end (medians, so that a busy moment of the machine does not count). The
// part with sound goes at the pace of the audio device, which SDL's dummy driver does not keep
// on a busy machine, so it is not measured here.
using PlayerEndTest = test::PlayerFixture;

TEST_F(PlayerEndTest, PicturesAfterTheSoundKeepTheirPace) {
  std::mutex mutex;  // guards shown (event-loop thread and test thread)
  std::vector<std::pair<int64_t, Clock::time_point>> shown;
  display.SetOnShow([&](const AVFrame& picture, const TRect&) {
    std::lock_guard lock(mutex);
    shown.emplace_back(picture.pts, Clock::now());
  });
  Clock::time_point ended;
  recorder.SetStateAction([&](TPlayState state) {
    if (state == psEnd) ended = Clock::now();
  });
  ASSERT_TRUE(Open(test::CounterWithSound(10, 6), false));
  ASSERT_TRUE(WaitFor([&] { return HasState(psEnd); }, 60s));
  display.SetOnShow(nullptr);
  std::lock_guard lock(mutex);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(LastShownFrame(), 249);
  EXPECT_LE(shown.back().second, ended);
  std::vector<double> early;
  std::vector<double> late;
  for (const auto& [pts, when] : shown) {
    const double lateness = std::chrono::duration<double>(when - shown.front().second).count() -
                            (pts - shown.front().first) / 1e6;
    if (pts >= 6300000 && pts < 8000000) early.push_back(lateness);
    if (pts >= 8500000) late.push_back(lateness);
  }
  ASSERT_GE(early.size(), 5u);
  ASSERT_GE(late.size(), 5u);
  EXPECT_NEAR(Median(late) - Median(early), 0, 0.2);
}

}  // namespace
}  // namespace marten
