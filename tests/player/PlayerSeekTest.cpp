// Seeking as the windows use it: while paused, while playing and to rewind at the end, with the
// waiting form, to key frames and to any frame, and stills.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <thread>

#include "player/PlayerFixture.h"

namespace marten {
namespace {

using namespace std::chrono_literals;
using test::FrameNumber;
using test::Idle;
using test::WaitFor;

constexpr int64_t kFrameUs = 1000000 / test::kCounterRate;

class PlayerSeekTest : public test::PlayerFixture {
 protected:
  // Hooks every picture, recording its timestamp.
  void RecordHookedPts() {
    player.SetHook(true);
    player.SetOnHook([this](TDEDadiru*, TBitmap24&, int64_t pts) {
      std::lock_guard lock(hookMutex);
      hookedPts.push_back(pts);
    });
  }

  // The first picture shown from index `from` on whose frame number is below `below`.
  TShownPicture FirstShownBelow(size_t from, int below) const {
    const std::vector<TShownPicture> pictures = display.Pictures();
    for (size_t i = from; i < pictures.size(); ++i) {
      const int frame = FrameNumber(pictures[i]);
      if (frame >= 0 && frame < below) return pictures[i];
    }
    return {-1, {}, 0, 0, {}};
  }

  std::vector<int> ShownFramesFrom(size_t from) const {
    const std::vector<int> frames = ShownFrames();
    return {frames.begin() + static_cast<ptrdiff_t>(std::min(from, frames.size())), frames.end()};
  }
};

enum class TStartSeek { kPaused, kPlaying, kRewindAtTheEnd };

class SeekToTheStartTest : public PlayerSeekTest,
                           public ::testing::WithParamInterface<TStartSeek> {};

// The first picture of a file has the timestamp 0: a real one, not a missing one to be filled
// from the pictures before.
TEST_P(SeekToTheStartTest, ShowsAndReportsFrameZeroAtZero) {
  RecordHookedPts();
  const TStartSeek how = GetParam();
  if (how == TStartSeek::kRewindAtTheEnd) {
    // What the windows do when a file has played to its end.
    recorder.SetStateAction([this](TPlayState state) {
      if (state != psEnd) return;
      player.Seek(kSeekAnyFrame, false, 0);
      player.Pause();
    });
  }
  ASSERT_TRUE(Open(test::CounterMovie(), how == TStartSeek::kPaused));
  size_t shownBefore = 0;
  size_t positionsBefore = 0;
  size_t hookedBefore = 0;
  auto mark = [&] {
    shownBefore = display.Pictures().size();
    positionsBefore = recorder.Positions().size();
    hookedBefore = HookedPts().size();
  };
  int64_t pts = -1;
  switch (how) {
    case TStartSeek::kPaused:
      ASSERT_TRUE(WaitFor([&] { return OpenedPaused(); }));
      mark();
      player.Seek(kSeekKeyFrame, true, 0);
      EXPECT_EQ(FrameNumber(player.CurrentFrame(pts)), 0);
      EXPECT_EQ(pts, 0);
      break;
    case TStartSeek::kPlaying: {
      // Pictures of a second or more on the screen (the position alone runs on with the clock
      // on a machine too busy to decode in time).
      ASSERT_TRUE(WaitFor([&] { return LastShownFrame() >= 25; }));
      mark();
      player.Seek(kSeekKeyFrame, true, 0);
      // Playing on, the picture may already be one of the next ones.
      const int frame = FrameNumber(player.CurrentFrame(pts));
      EXPECT_LT(frame, 25);
      EXPECT_EQ(pts, frame * kFrameUs);
      break;
    }
    case TStartSeek::kRewindAtTheEnd:
      ASSERT_TRUE(WaitFor([&] { return HasState(psEnd); }));
      break;
  }
  if (how != TStartSeek::kPlaying) {
    ASSERT_TRUE(WaitFor([&] {
      return player.Paused() && LastShownFrame() == 0 && recorder.LastPosition() == 0;
    })) << ::testing::PrintToString(ShownFrames());
    EXPECT_EQ(display.Pictures().back().Pts, 0);
    EXPECT_EQ(FrameNumber(player.CurrentFrame(pts)), 0);
    EXPECT_EQ(pts, 0);
    EXPECT_THAT(HookedPts(), ::testing::Contains(0));
    if (how == TStartSeek::kRewindAtTheEnd) {
      EXPECT_EQ(recorder.Count(psEnd), 1);
    }
    return;
  }
  // Playing: pictures of the old position may still come before the seek takes effect.
  ASSERT_TRUE(WaitFor([&] { return FirstShownBelow(shownBefore, 25).Pts >= 0; }));
  const TShownPicture first = FirstShownBelow(shownBefore, 25);
  EXPECT_EQ(FrameNumber(first), 0);
  EXPECT_EQ(first.Pts, 0);
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<int64_t> positions = recorder.Positions();
    for (size_t i = positionsBefore; i < positions.size(); ++i) {
      if (positions[i] < 800000) return true;
    }
    return false;
  }));
  const std::vector<int64_t> positions = recorder.Positions();
  for (size_t i = positionsBefore; i < positions.size(); ++i) {
    if (positions[i] < 800000) {
      EXPECT_LT(positions[i], kFrameUs) << "the first position after the seek";
      break;
    }
  }
  const std::vector<int64_t> hooked = HookedPts();
  for (size_t i = hookedBefore; i < hooked.size(); ++i) {
    if (hooked[i] < 800000) {
      EXPECT_EQ(hooked[i], 0) << "the first picture hooked after the seek, of "
                              << ::testing::PrintToString(hooked) << " from " << hookedBefore;
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, SeekToTheStartTest,
                         ::testing::Values(TStartSeek::kPaused, TStartSeek::kPlaying,
                                           TStartSeek::kRewindAtTheEnd),
                         [](const ::testing::TestParamInfo<TStartSeek>& info) {
                           switch (info.param) {
                             case TStartSeek::kPaused:
                               return "Paused";
                             case TStartSeek::kPlaying:
                               return "Playing";
                             default:
                               return "RewindAtTheEnd";
                           }
                         });

struct TWaitingSeekCase {
  const char* name;
  std::string (*file)();
  int frames;
  int flags;
  int keyInterval;  // pictures from one key frame to the next
};

std::ostream& operator<<(std::ostream& out, const TWaitingSeekCase& c) {
  return out << c.name;
}

class WaitingSeekTest : public PlayerSeekTest,
                        public ::testing::WithParamInterface<TWaitingSeekCase> {};

// Seek with Wait returns once the picture the seek goes to is there, so the snapshot taken next
// is that picture: the target itself with flag 4 (any frame), the key frame at or before it
// without.
TEST_P(WaitingSeekTest, TheSnapshotAfterwardsIsTheSeeksPicture) {
  const TWaitingSeekCase& c = GetParam();
  ASSERT_TRUE(Open(c.file(), true));
  ASSERT_TRUE(WaitFor([&] { return OpenedPaused(); }));
  int expected = -1;
  for (int i = 0; i < 20; ++i) {
    const int target = (i * 37 + 11) % c.frames;
    expected = (c.flags & kSeekAnyFrame) ? target : target / c.keyInterval * c.keyInterval;
    player.Seek(c.flags, true, target * kFrameUs);
    int64_t pts = -1;
    EXPECT_EQ(FrameNumber(player.CurrentFrame(pts)), expected) << "seek to " << target;
    EXPECT_EQ(pts, expected * kFrameUs) << "seek to " << target;
  }
  // The position report follows the picture on the screen.
  EXPECT_TRUE(WaitFor([&] {
    return LastShownFrame() == expected && recorder.LastPosition() == expected * kFrameUs;
  }));

  // Beyond the last picture: an exact seek shows the last picture, a key frame seek the last
  // key frame.
  const int last = c.frames - 1;
  expected = (c.flags & kSeekAnyFrame) ? last : last / c.keyInterval * c.keyInterval;
  player.Seek(c.flags, true, 3600 * int64_t{1000000});
  int64_t pts = -1;
  EXPECT_EQ(FrameNumber(player.CurrentFrame(pts)), expected);
  EXPECT_EQ(pts, expected * kFrameUs);
  EXPECT_TRUE(player.Paused());
}

// An exact seek while playing starts the sound at the target too, not at the key frame before
// it (where the pictures would have to wait for the sound to catch up).
TEST_F(PlayerSeekTest, AnExactSeekWhilePlayingStartsTheSoundAtTheTarget) {
  ASSERT_TRUE(Open(test::LongGopH264(), false));
  ASSERT_TRUE(WaitFor([&] { return display.PictureCount() >= 5; }));
  const int64_t target = 65 * kFrameUs;  // 0.6 s after a key frame
  player.Seek(kSeekAnyFrame, true, target);
  int64_t sound = kNoTimestamp;  // the first sound clock from the new position
  ASSERT_TRUE(WaitFor(
      [&] {
        sound = player.AudioClockUs();
        return sound > target - 1000000;
      },
      std::chrono::seconds(10)));
  EXPECT_GE(sound, target - 20000);
  EXPECT_LT(sound, target + 1000000);
}

INSTANTIATE_TEST_SUITE_P(
    Files, WaitingSeekTest,
    ::testing::Values(
        TWaitingSeekCase{"KeyFramesOnly", test::CounterMovie, 50, kSeekKeyFrame, 1},
        TWaitingSeekCase{"H264KeyFrames", test::LongGopH264, 100, kSeekKeyFrame, test::kLongGop},
        TWaitingSeekCase{"H264AnyFrame", test::LongGopH264, 100, kSeekAnyFrame, test::kLongGop},
        TWaitingSeekCase{"HevcAnyFrame", test::LongGopHevc, 100, kSeekAnyFrame, test::kLongGop}),
    [](const ::testing::TestParamInfo<TWaitingSeekCase>& info) { return info.param.name; });

enum class TPausedSeek { kPlain, kAfterStep, kSlowHook };

class PausedSeekTest : public PlayerSeekTest, public ::testing::WithParamInterface<TPausedSeek> {};

// A seek while paused shows exactly the picture it goes to and stays paused: a step before it
// does not make it show a second one, and a picture that took long to arrive is not dropped as
// late.
TEST_P(PausedSeekTest, ShowsOnePicture) {
  const TPausedSeek how = GetParam();
  if (how == TPausedSeek::kSlowHook) {
    player.SetHook(true);
    player.SetOnHook([](TDEDadiru*, TBitmap24&, int64_t pts) {
      if (pts >= 1000000) std::this_thread::sleep_for(700ms);
    });
  }
  ASSERT_TRUE(Open(test::CounterMovie(), true));
  ASSERT_TRUE(WaitFor([&] { return OpenedPaused(); }));
  std::vector<TPlayState> states{psPause};
  if (how == TPausedSeek::kAfterStep) {
    player.Step();
    ASSERT_TRUE(WaitFor([&] { return player.Paused() && LastShownFrame() > 1; }));
    states.push_back(psStep);
  }
  const size_t before = display.Pictures().size();
  player.Seek(kSeekKeyFrame, false, 25 * kFrameUs);
  ASSERT_TRUE(WaitFor([&] { return FrameShown(25); }));
  Idle(400ms);
  EXPECT_EQ(ShownFramesFrom(before), std::vector<int>{25});
  EXPECT_TRUE(player.Paused());
  EXPECT_EQ(recorder.LastPosition(), 25 * kFrameUs);
  EXPECT_EQ(StatesAfterOpening(), states);
}

INSTANTIATE_TEST_SUITE_P(Ways, PausedSeekTest,
                         ::testing::Values(TPausedSeek::kPlain, TPausedSeek::kAfterStep,
                                           TPausedSeek::kSlowHook),
                         [](const ::testing::TestParamInfo<TPausedSeek>& info) {
                           switch (info.param) {
                             case TPausedSeek::kPlain:
                               return "Plain";
                             case TPausedSeek::kAfterStep:
                               return "AfterStep";
                             default:
                               return "SlowHook";
                           }
                         });

struct TStillCase {
  const char* name;
  const char* ext;
  bool paused;
};

std::ostream& operator<<(std::ostream& out, const TStillCase& c) {
  return out << c.name;
}

class StillTest : public PlayerSeekTest, public ::testing::WithParamInterface<TStillCase> {};

// A single picture file is a still: no duration, no positions, no end; opened paused it pauses
// once its one picture is there.
TEST_P(StillTest, OpensAsAStill) {
  const TStillCase& c = GetParam();
  ASSERT_TRUE(Open(test::CounterStill(c.ext), c.paused));
  EXPECT_EQ(recorder.Duration(), 0);
  EXPECT_EQ(recorder.FrameWidth(), test::kCounterWidth);
  ASSERT_TRUE(WaitFor([&] { return display.PictureCount() >= 1; }));
  if (c.paused) {
    ASSERT_TRUE(WaitFor([&] { return HasState(psPause); }));
  }
  Idle(500ms);
  EXPECT_EQ(LastShownFrame(), 5);
  int64_t pts = -1;
  EXPECT_EQ(FrameNumber(player.CurrentFrame(pts)), 5);
  EXPECT_EQ(pts, 0);
  EXPECT_TRUE(recorder.Positions().empty());
  EXPECT_EQ(recorder.Count(psEnd), 0);
  EXPECT_EQ(player.Paused(), c.paused);
}

INSTANTIATE_TEST_SUITE_P(Files, StillTest,
                         ::testing::Values(TStillCase{"Png", "png", false},
                                           TStillCase{"Jpeg", "jpg", false},
                                           TStillCase{"PngPaused", "png", true}),
                         [](const ::testing::TestParamInfo<TStillCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace marten
