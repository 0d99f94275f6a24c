#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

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
      {7, kNone, -1, 7},          // no DTS: the PTS
      {kNone, 9, -1, 9},          // no PTS: the DTS
      {kNone, kNone, -1, kNone},  // neither: none
      {0, kNone, -1, 0},          // 0 is a timestamp like any other
      {7, 9, 1, 7},               // reordering forced on
      {7, 9, 0, 9},               // forced off
      {kNone, 9, 1, 9},           // forced on, but no PTS
  };
  for (const auto& c : cases) {
    TTimestampFaults faults;
    EXPECT_EQ(ChooseFrameTimestamp(faults, c.pts, c.dts, c.reorder), c.expected)
        << c.pts << " " << c.dts << " " << c.reorder;
  }
}

TEST(FrameTimestamp, OnlyAMissingOneTakesTheNextPictureClock) {
  const struct {
    const char* what;
    double clock;
    int64_t ts;  // in 1/1000 s
    int repeat;
    double pts, clockAfter;
  } cases[] = {
      {"the first picture after a seek to the start", 10.04, 0, 0, 0.0, 0.04},
      {"a picture with its own time", 0.08, 120, 0, 0.12, 0.16},
      {"a picture without one", 0.16, kNone, 0, 0.16, 0.20},
      {"a repeated field lasts half a picture more", 1.0, 1000, 1, 1.0, 1.06},
  };
  for (const auto& c : cases) {
    double clock = c.clock;
    EXPECT_DOUBLE_EQ(CompletePictureTime(clock, c.ts, 0.001, 0.04, c.repeat), c.pts) << c.what;
    EXPECT_NEAR(clock, c.clockAfter, 1e-9) << c.what;
  }
}

// A long run of late pictures does not skip all pictures but at most three of four, and the
// ratio comes back once pictures are in time.
TEST(FrameSkipping, RatioRisesOnLatenessToACapAndFallsBackToItsFloor) {
  EXPECT_DOUBLE_EQ(RaiseSkipRatio(1.0), 1.05);
  EXPECT_DOUBLE_EQ(LowerSkipRatio(2.0), 1.9);
  EXPECT_DOUBLE_EQ(LowerSkipRatio(0.96), 0.95);
  double ratio = 1;
  for (int i = 0; i < 240; ++i) ratio = RaiseSkipRatio(ratio);
  EXPECT_DOUBLE_EQ(ratio, 4);
  double counter = 0;
  int passed = 0;
  for (int i = 0; i < 240; ++i) passed += PassFrame(counter, ratio);
  EXPECT_EQ(passed, 60);
  for (int i = 0; i < 60; ++i) ratio = LowerSkipRatio(ratio);
  EXPECT_DOUBLE_EQ(ratio, 0.95);
}

TEST(DisplayTime, TheFrameTimerDoesNotFallFarBehind) {
  const struct {
    double timer, now;
    bool soundLeads;
    double after;
  } cases[] = {
      {100.0, 100.05, true, 100.0},   // a little behind: kept
      {100.0, 100.30, true, 100.2},   // following the sound: at most 0.1 s behind
      {100.0, 100.30, false, 100.0},  // by the system clock: a short stall keeps the pace
      {100.0, 102.00, false, 101.5},  // but not ever further behind
      {100.0, 99.00, false, 100.0},   // ahead: kept
  };
  for (const auto& c : cases) {
    TFrameTimer t;
    t.FrameTimer = c.timer;
    CatchUpFrameTimer(t, c.now, c.soundLeads);
    EXPECT_NEAR(t.FrameTimer, c.after, 1e-9) << c.now << " " << c.soundLeads;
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

// Plays 20 s against a sound clock that runs at `rate` times the wall clock, each picture shown
// `late` after its display time, and each timed with the difference measured on the picture two
// before it (the queue holds two). The steered pictures settle on the sound: no saw-tooth of a
// whole delay, no standing lag from a slow refresh, no overshoot.
TEST(DisplayTime, SteeringKeepsPicturesOnAnOffRateSound) {
  const struct {
    double fps;
    double rate;
    double late;
  } cases[] = {
      {30, 1.003, 0},   {30, 0.997, 0},     {60, 1.003, 0.003},
      {30, 1.0, 0.004}, {25, 1.002, 0.002}, {30, 1.01, 0},
  };
  for (const auto& c : cases) {
    const double frame = 1 / c.fps;
    TFrameTimer t;
    t.FrameTimer = 0;
    t.LastFramePts = static_cast<double>(kNoTimestamp);
    std::vector<double> offsets;  // picture PTS minus the sound when shown
    double worst = 0;
    for (int n = 0; n < 20 * c.fps; ++n) {
      const double pts = n * frame;
      const double diff = offsets.size() >= 2 ? offsets[offsets.size() - 2] : 0;
      const double due = ComputeDisplayTime(t, pts, true, diff, kSteerShare);
      offsets.push_back(pts - (due + c.late) * c.rate);
      if (n >= 3 * c.fps) worst = std::max(worst, std::fabs(offsets.back()));
    }
    EXPECT_LT(worst, 0.004) << c.fps << " fps, rate " << c.rate << ", late " << c.late;
  }
}

// 1024 samples at 8 kHz: 128 ms per callback, which the clock must not move in steps of.
constexpr double kBuffer = 0.128;

TEST(AudioClock, RunsSmoothlyBetweenCallbacks) {
  TAudioClockState s;
  EXPECT_DOUBLE_EQ(AudioClockAt(s, 5.0), 0);  // nothing written yet
  // The first buffer, written at 100 s, is heard once the device has played what it holds.
  s = AfterAudioCallback(s, 100.0, kBuffer, 0, 0.0, kBuffer);
  EXPECT_DOUBLE_EQ(AudioClockAt(s, 100.0), 0.0);  // waits at the start until heard
  EXPECT_DOUBLE_EQ(AudioClockAt(s, 100.128), 0.0);
  EXPECT_NEAR(AudioClockAt(s, 100.2), 0.072, 1e-9);
  // Callbacks every 128 ms continue the same line: no step at a callback.
  for (int i = 1; i < 10; ++i) {
    const double now = 100.0 + i * kBuffer;
    const double before = AudioClockAt(s, now);
    s = AfterAudioCallback(s, now, kBuffer, 0, i * kBuffer, (i + 1) * kBuffer);
    EXPECT_NEAR(AudioClockAt(s, now), before, 1e-9) << i;
    EXPECT_NEAR(AudioClockAt(s, now + 0.05), (i - 1) * kBuffer + 0.05, 1e-9) << i;
  }
}

TEST(AudioClock, StopsAtTheEndOfTheSoundWritten) {
  TAudioClockState s = AfterAudioCallback({}, 10.0, kBuffer, 0, 2.0, 2.0 + kBuffer);
  // Nothing more comes (a pause, the end of the sound): the clock runs out what was written.
  EXPECT_NEAR(AudioClockAt(s, 10.2), 2.072, 1e-9);
  EXPECT_DOUBLE_EQ(AudioClockAt(s, 11.0), 2.0 + kBuffer);
  EXPECT_NEAR(AudioHeardUntil(s), 10.256, 1e-9);
  // Sound after silence in the same buffer is heard that much later.
  TAudioClockState late = AfterAudioCallback({}, 10.0, kBuffer, 0.032, 2.0, 2.096);
  EXPECT_DOUBLE_EQ(AudioClockAt(late, 10.16), 2.0);
  EXPECT_NEAR(AudioClockAt(late, 10.2), 2.04, 1e-9);
}

TEST(AudioClock, AfterABreakWaitsAtTheNewSound) {
  TAudioClockState s = AfterAudioCallback({}, 10.0, kBuffer, 0, 2.0, 2.128);
  // A seek: the next sound starts elsewhere.
  s = AfterAudioCallback(s, 10.128, kBuffer, 0, 7.0, 7.128);
  EXPECT_DOUBLE_EQ(AudioClockAt(s, 10.2), 7.0);
  EXPECT_NEAR(AudioClockAt(s, 10.3), 7.044, 1e-9);
}

TEST(AudioClock, WhileWaitingTellsWhenAPictureIsReached) {
  EXPECT_EQ(WhenWaitingSoundReaches({}, 5.0, 1.0), -HUGE_VAL);  // no sound yet: unknown
  // New sound from 2.0, heard from 10.128.
  TAudioClockState s = AfterAudioCallback({}, 10.0, kBuffer, 0, 2.0, 2.0 + kBuffer);
  EXPECT_NEAR(WhenWaitingSoundReaches(s, 10.05, 2.1), 10.228, 1e-9);
  EXPECT_NEAR(WhenWaitingSoundReaches(s, 10.05, 2.0), 10.128, 1e-9);
  EXPECT_EQ(WhenWaitingSoundReaches(s, 10.2, 2.1), -HUGE_VAL);  // running
  // The sound continues: the clock runs on through the callback.
  s = AfterAudioCallback(s, 10.128, kBuffer, 0, 2.0 + kBuffer, 2.0 + 2 * kBuffer);
  EXPECT_EQ(WhenWaitingSoundReaches(s, 10.128, 2.1), -HUGE_VAL);
  // A callback 50 ms late: its sound is heard later than the clock had run, which stands until
  // then.
  s = AfterAudioCallback(s, 10.306, kBuffer, 0, 2.0 + 2 * kBuffer, 2.0 + 3 * kBuffer);
  EXPECT_NEAR(WhenWaitingSoundReaches(s, 10.31, 2.3), 10.306 + kBuffer + 0.3 - 2 * kBuffer, 1e-9);
}

TEST(Clocks, Video) {
  EXPECT_DOUBLE_EQ(VideoClock(true, 3.0, -97.0, 100.5, 0), 3.0);
  EXPECT_DOUBLE_EQ(VideoClock(false, 3.0, -97.0, 100.5, 0), 3.5);
  EXPECT_DOUBLE_EQ(VideoClock(false, 0, 0, 100.5, 1.25), 1.25);  // nothing shown yet
}

TEST(Refresh, LatePicturesAreDroppedOnlyWithASuccessorOrWhenVeryLate) {
  using A = TRefreshAction;
  const struct {
    double now, due, next;
    int queued;
    bool capture, keep;
    A action;
    bool raise;
  } cases[] = {
      {9.99, 10.0, 10.04, 1, false, false, A::Wait, false},  // not due yet
      {10.0, 10.0, 10.04, 1, false, false, A::Show, false},  // due
      {10.1, 10.0, 10.04, 1, false, false, A::Show, true},   // late, alone, < 0.5 s
      {10.1, 10.0, 10.04, 2, false, false, A::Drop, true},   // late, another queued
      {10.6, 10.0, 10.04, 1, false, false, A::Drop, true},   // more than 0.5 s late
      {10.6, 10.0, 10.04, 2, true, false, A::Show, false},   // a capture source is never late
      {10.6, 10.0, 10.04, 2, false, true, A::Show, false},   // nor a seek's picture
      {9.99, 10.0, 10.04, 1, false, true, A::Wait, false},   // which also waits until due
  };
  for (const auto& c : cases) {
    const TRefreshDecision d = DecideRefresh(c.now, c.due, c.next, c.queued, c.capture, c.keep);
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

TEST(Seeking, AnyFrameSeeksGoToTheKeyFrameBeforeTheTarget) {
  const struct {
    int flags;
    int64_t target, hint;
    int demuxFlags;
    int64_t min, max;
    bool exact;
  } cases[] = {
      {0, 5000000, 0, 0, INT64_MIN, INT64_MAX, false},  // key frames as the demuxer finds them
      {1, 5000000, 0, 1, INT64_MIN, INT64_MAX, false},
      {4, 5000000, 0, 1, INT64_MIN, 5000000, true},  // any frame: exact, from before
      {5, 5000000, 0, 1, INT64_MIN, 5000000, true},
      {4, 0, 1, 1, 1, 0, true},                              // the rewind: plain seek to the start
      {2 | 4, 4096, 0, 2 | 4, INT64_MIN, INT64_MAX, false},  // bytes as asked
  };
  for (const auto& c : cases) {
    const TDemuxSeek seek = PlanDemuxSeek(c.target, c.hint, c.flags);
    EXPECT_EQ(seek.Flags, c.demuxFlags) << c.flags;
    EXPECT_EQ(seek.Bounds.Min, c.min) << c.flags;
    EXPECT_EQ(seek.Bounds.Max, c.max) << c.flags;
    EXPECT_EQ(seek.Exact, c.exact) << c.flags;
  }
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
