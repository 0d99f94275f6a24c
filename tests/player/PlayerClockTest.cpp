#include <gtest/gtest.h>

#include "codec/CodecUtils.h"
#include "codec/FFmpeg.h"
#include "player/PlayerClock.h"

namespace marten {
namespace {

constexpr int64_t kNone = AV_NOPTS_VALUE;

TEST(FrameTimestamp, FollowsTheSourceWithFewerFaults) {
  TTimestampFaults faults;
  // Reordered B-frames: PTS go back and forth, DTS rise.
  EXPECT_EQ(ChooseFrameTimestamp(faults, 0, -1), -1);  // equal faults: the DTS
  EXPECT_EQ(ChooseFrameTimestamp(faults, 3, 0), 0);
  EXPECT_EQ(ChooseFrameTimestamp(faults, 1, 1), 1);  // PTS fault: 1 <= 3
  EXPECT_EQ(faults.PtsFaults, 1);
  EXPECT_EQ(faults.DtsFaults, 0);

  // Broken DTS (all equal): the PTS wins once DTS faults outnumber PTS faults.
  TTimestampFaults broken;
  ChooseFrameTimestamp(broken, 10, 5);
  ChooseFrameTimestamp(broken, 11, 5);
  EXPECT_EQ(broken.DtsFaults, 1);
  EXPECT_EQ(ChooseFrameTimestamp(broken, 12, 5), 12);
}

TEST(FrameTimestamp, MissingValues) {
  const struct {
    int64_t pts, dts;
    int reorder;
    int64_t expected;
  } cases[] = {
      {7, kNone, -1, 7},      // no DTS: the PTS
      {kNone, 9, -1, 9},      // no PTS: the DTS
      {kNone, kNone, -1, 0},  // neither: 0
      {7, 9, 1, 7},           // reordering forced on
      {7, 9, 0, 9},           // forced off
      {kNone, 9, 1, 9},       // forced on, but no PTS
  };
  for (const auto& c : cases) {
    TTimestampFaults faults;
    EXPECT_EQ(ChooseFrameTimestamp(faults, c.pts, c.dts, c.reorder), c.expected)
        << c.pts << " " << c.dts << " " << c.reorder;
  }
}

TEST(FrameSkipping, PassesFramesAtTheRatio) {
  const struct {
    double ratio;
    int passedOfTwelve;
  } cases[] = {{1.0, 12}, {0.95, 12}, {1.5, 8}, {2.0, 6}, {3.0, 4}};
  for (const auto& c : cases) {
    double counter = 0;
    int passed = 0;
    for (int i = 0; i < 12; ++i) passed += PassFrame(counter, c.ratio);
    EXPECT_EQ(passed, c.passedOfTwelve) << c.ratio;
  }
}

// A timer that has shown pictures 40 ms apart.
TFrameTimer SteadyTimer() {
  TFrameTimer t;
  t.FrameTimer = 100.0;
  t.LastFramePts = 1.0;
  t.LastFrameDelay = 0.04;
  return t;
}

TEST(DisplayTime, DelayFollowsTheTimestamps) {
  TFrameTimer t = SteadyTimer();
  EXPECT_DOUBLE_EQ(ComputeDisplayTime(t, 1.04, false, 0), 100.04);
  EXPECT_DOUBLE_EQ(ComputeDisplayTime(t, 1.10, false, 0), 100.10);
  EXPECT_NEAR(t.LastFrameDelay, 0.06, 1e-9);
}

TEST(DisplayTime, ImplausibleDelaysTakeThePreviousOne) {
  for (double jump : {12.0, 10.0, 0.0, -3.0}) {
    TFrameTimer t = SteadyTimer();
    EXPECT_DOUBLE_EQ(ComputeDisplayTime(t, 1.0 + jump, false, 0), 100.04) << jump;
    EXPECT_DOUBLE_EQ(t.LastFrameDelay, 0.04);
    EXPECT_DOUBLE_EQ(t.LastFramePts, 1.0 + jump);
  }
}

TEST(DisplayTime, AfterAFlushTheFirstPictureIsDueAtOnce) {
  TFrameTimer t;
  t.FrameTimer = 50;
  t.LastFramePts = static_cast<double>(kNoTimestamp);
  t.LastFrameDelay = 0;
  EXPECT_DOUBLE_EQ(ComputeDisplayTime(t, 7.0, true, 0), 50);
}

TEST(DisplayTime, SynchronisesToTheAudioClock) {
  const struct {
    double diff;  // video clock minus audio clock
    double delay;
  } cases[] = {
      {-0.300, 0.0},                                 // audio 300 ms ahead: show at once
      {-0.041, 0.0},                                 // just over one delay behind
      {-0.039, 0.04},                                // within the threshold
      {0.0, 0.04},    {0.039, 0.04}, {0.041, 0.08},  // audio behind: hold twice as long
      {0.300, 0.08},  {-10.0, 0.04},                 // 10 s apart or more: not corrected
      {12.0, 0.04},
  };
  for (const auto& c : cases) {
    TFrameTimer t = SteadyTimer();
    EXPECT_NEAR(ComputeDisplayTime(t, 1.04, true, c.diff) - 100.0, c.delay, 1e-9) << c.diff;
    // Without audio nothing is corrected.
    TFrameTimer silent = SteadyTimer();
    EXPECT_NEAR(ComputeDisplayTime(silent, 1.04, false, c.diff) - 100.0, 0.04, 1e-9);
  }
}

TEST(DisplayTime, ShortDelaysUseTheMinimumThreshold) {
  TFrameTimer t = SteadyTimer();
  t.LastFrameDelay = 0.005;
  // delay 5 ms, threshold 10 ms: 8 ms behind is within it.
  EXPECT_NEAR(ComputeDisplayTime(t, 1.005, true, -0.008) - 100.0, 0.005, 1e-9);
  EXPECT_NEAR(ComputeDisplayTime(t, 1.010, true, -0.010) - 100.005, 0.0, 1e-9);
}

TEST(Clocks, AudioAndVideo) {
  // 4410 bytes unplayed of 44.1 kHz stereo s16 = 25 ms.
  EXPECT_NEAR(AudioClock(2.0, 4410, 2, 44100), 1.975, 1e-9);
  EXPECT_DOUBLE_EQ(AudioClock(2.0, 0, 2, 44100), 2.0);
  EXPECT_DOUBLE_EQ(VideoClock(true, 3.0, -97.0, 100.5, 0), 3.0);
  EXPECT_DOUBLE_EQ(VideoClock(false, 3.0, -97.0, 100.5, 0), 3.5);
  EXPECT_DOUBLE_EQ(VideoClock(false, 0, 0, 100.5, 1.25), 1.25);  // nothing shown yet
}

TEST(Refresh, LatePicturesAreDroppedOnlyWithASuccessorOrWhenVeryLate) {
  using A = TRefreshAction;
  const struct {
    double now, due, next;
    int queued;
    bool capture, skipQueued;
    A action;
    bool raise;
  } cases[] = {
      {9.99, 10.0, 10.04, 1, false, false, A::Wait, false},  // not due yet
      {10.0, 10.0, 10.04, 1, false, false, A::Show, false},  // due
      {10.1, 10.0, 10.04, 1, false, false, A::Show, true},   // late, alone, < 0.5 s
      {10.1, 10.0, 10.04, 2, false, false, A::Drop, true},   // late, another queued
      {10.6, 10.0, 10.04, 1, false, false, A::Drop, true},   // more than 0.5 s late
      {10.6, 10.0, 10.04, 2, true, false, A::Show, false},   // a capture source is never late
      {10.0, 10.0, 10.04, 1, false, true, A::Drop, true},    // old pictures after a seek
      {10.0, 0.0, 0.04, 2, true, true, A::Drop, true},
  };
  for (const auto& c : cases) {
    const TRefreshDecision d =
        DecideRefresh(c.now, c.due, c.next, c.queued, c.capture, c.skipQueued);
    EXPECT_EQ(d.Action, c.action) << c.now << " " << c.queued;
    EXPECT_EQ(d.RaiseSkipRatio, c.raise) << c.now << " " << c.queued;
  }
}

TEST(Reading, LimitsOfTheQueues) {
  const int64_t mib = 1024 * 1024;
  const struct {
    int64_t audio, video, subtitle;
    int videoPackets, subtitlePackets;
    bool hasAudio, hasVideo, hasSubtitles, mayRead;
  } cases[] = {
      {0, 0, 0, 0, 0, true, true, false, true},
      {327680, 0, 0, 9, 0, true, true, false, true},   // audio at its minimum
      {327681, 0, 0, 5, 0, true, true, false, true},   // video still short
      {327681, 0, 0, 6, 0, true, true, false, false},  // both full enough
      {327681, 0, 0, 6, 0, true, false, false, false},
      {0, 0, 0, 6, 0, false, true, false, false},
      {0, 0, 0, 6, 3, false, true, true, true},  // subtitles short
      {1000, 15 * mib - 1000, 0, 3, 0, true, true, false, true},
      // Above 15 MiB in total nothing is read, even with the audio queue below its minimum.
      {1000, 15 * mib, 0, 3, 0, true, true, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MayReadMore(c.audio, c.video, c.subtitle, c.videoPackets, c.subtitlePackets,
                          c.hasAudio, c.hasVideo, c.hasSubtitles),
              c.mayRead)
        << c.audio << " " << c.video << " " << c.videoPackets;
  }
}

TEST(Seeking, RequestFromTheHost) {
  const struct {
    int flags;
    int64_t position, duration, start;
    int64_t target, hint;
    int keptFlags;
  } cases[] = {
      {0, 1000000, 2000000, 0, 1000000, 0, 0},
      {0, 9000000, 2000000, 0, 2000000, 0, 0},    // beyond the end: the end
      {0, 9000000, 2000000, 500, 2000500, 0, 0},  // plus the start time
      {4, 0, 2000000, 0, 0, 1, 4},                // the rewind of the main window
      {1, -5, 2000000, 100, 95, 1, 1},            // 0 or less: hint 1
      {0, 9000000, -1, 0, 9000000, 0, 0},         // unknown duration: not clamped
      {2, 123456, 2000, 500, 123456, 0, 2},       // bytes as they are
      {0x1ff, 1, 10, 0, 1, 0, 0xff},              // the low 8 bits of the flags
  };
  for (const auto& c : cases) {
    const TSeekRequest r = MakeSeekRequest(c.flags, c.position, c.duration, c.start);
    EXPECT_EQ(r.Target, c.target) << c.position;
    EXPECT_EQ(r.Hint, c.hint) << c.position;
    EXPECT_EQ(r.Flags, c.keptFlags) << c.position;
  }
}

TEST(Seeking, BoundsFromTheHint) {
  const TSeekBounds plain = SeekBounds(5000000, 0);
  EXPECT_EQ(plain.Min, INT64_MIN);
  EXPECT_EQ(plain.Max, INT64_MAX);
  // Hint 1 (positions of 0 or less): the minimum lies above the target, so the bounded seek
  // cannot succeed and the plain seek is used.
  const TSeekBounds start = SeekBounds(0, 1);
  EXPECT_EQ(start.Min, 1);
  EXPECT_GT(start.Min, 0);
  const TSeekBounds back = SeekBounds(100, -10);
  EXPECT_EQ(back.Min, INT64_MIN);
  EXPECT_EQ(back.Max, 108);
}

TEST(PositionReport, OnlyMovesOfMoreThanTenMilliseconds) {
  const int64_t duration = 2000000;
  int64_t last = kNoTimestamp;
  EXPECT_EQ(NextPositionReport(0, duration, last), 0);                 // the first one always
  EXPECT_EQ(NextPositionReport(10000, duration, last), kNoTimestamp);  // exactly 10 ms
  EXPECT_EQ(NextPositionReport(10001, duration, last), 10001);
  EXPECT_EQ(NextPositionReport(-5, duration, last), -5);  // backwards counts too
  EXPECT_EQ(last, -5);
}

TEST(PositionReport, TheLastReportEqualsTheDuration) {
  const int64_t duration = 2000000;
  int64_t last = 1995000;  // 5 ms before the end
  EXPECT_EQ(NextPositionReport(2003000, duration, last), duration);
  EXPECT_EQ(last, duration);
  EXPECT_EQ(NextPositionReport(2100000, duration, last), kNoTimestamp);
  // An unknown duration clamps nothing.
  int64_t open = kNoTimestamp;
  EXPECT_EQ(NextPositionReport(5000000, -1, open), 5000000);
}

}  // namespace
}  // namespace marten
