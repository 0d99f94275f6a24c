#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>

#include "base/MainThreadQueue.h"
#include "codec/CodecLoader.h"
#include "codec/CodecUtils.h"
#include "player/DEDadiru.h"
#include "player/MemoryDisplay.h"
#include "player/PlayerFixture.h"
#include "player/PlayerTestSupport.h"
#include "support/TestMedia.h"

namespace marten {
namespace {

using namespace std::chrono_literals;
using test::FrameNumber;
using test::Idle;
using test::WaitFor;

using PlayerTest = test::PlayerFixture;

TEST_F(PlayerTest, CurrentFrameWithoutAFileIsEmpty) {
  int64_t pts = 0;
  const TBitmap24& bitmap = player.CurrentFrame(pts);
  EXPECT_EQ(bitmap.Width(), 0);
  EXPECT_EQ(bitmap.Height(), 0);
  EXPECT_EQ(pts, -1);
  EXPECT_TRUE(player.Paused());
  EXPECT_STREQ(TDEDadiru::Version(), "2.3");
}

TEST_F(PlayerTest, OpenPausedQueuesExactlyTwoPictures) {
  player.SetHook(true);
  // The second picture waits until psPlay has been delivered: state reports that follow each
  // other closely collapse into the newer one, and this test wants to see both.
  player.SetOnHook([this](TDEDadiru*, TBitmap24&, int64_t) {
    if (++hooked == 2) {
      for (int i = 0; i < 1000 && !HasState(psPlay); ++i) std::this_thread::sleep_for(5ms);
    }
  });
  ASSERT_TRUE(Open(test::CounterMovie(), true));
  ASSERT_TRUE(WaitFor([&] { return OpenedPaused(); }));
  Idle(300ms);
  EXPECT_EQ(hooked, 2);
  EXPECT_THAT(ShownFrames(), ::testing::AnyOf(std::vector<int>{0, 1}, std::vector<int>{1}));
  EXPECT_EQ(recorder.States(), (std::vector<TPlayState>{psPlay, psPause}));
  EXPECT_TRUE(player.Paused());
  EXPECT_EQ(player.State(), psPause);

  // The snapshot is the picture on the screen.
  int64_t pts = 0;
  const TBitmap24& bitmap = player.CurrentFrame(pts);
  EXPECT_EQ(bitmap.Width(), test::kCounterWidth);
  EXPECT_EQ(bitmap.Height(), test::kCounterHeight);
  EXPECT_EQ(FrameNumber(bitmap), 1);
  EXPECT_EQ(pts, 40000);
}

TEST_F(PlayerTest, PlaysToTheEndAndReportsTheDuration) {
  ASSERT_TRUE(Open(test::CounterMovie(), false));
  const int64_t duration = recorder.Duration();
  ASSERT_GT(duration, 1900000);
  ASSERT_TRUE(WaitFor([&] { return HasState(psEnd) && recorder.LastPosition() == duration; }));
  const std::vector<int64_t> positions = recorder.Positions();
  ASSERT_GE(positions.size(), 3u);
  // Reaching the duration is reported even when it is close to the report before.
  for (size_t i = 1; i < positions.size(); ++i) {
    if (positions[i] != duration) {
      EXPECT_GT(std::llabs(positions[i] - positions[i - 1]), 10000) << i;
    }
  }

  EXPECT_EQ(recorder.States().front(), psPlay);
  EXPECT_EQ(recorder.Count(psEnd), 1);  // with video the end is reported once
  // Pictures come in order.
  const std::vector<int> frames = ShownFrames();
  ASSERT_GE(frames.size(), 2u);
  for (size_t i = 1; i < frames.size(); ++i) EXPECT_GT(frames[i], frames[i - 1]);
  EXPECT_EQ(frames.back(), 49);
  EXPECT_FALSE(player.Paused());
}

TEST_F(PlayerTest, AudioOnlyShowsAWaveformAndRepeatsTheEndUntilRewound) {
  ASSERT_TRUE(Open(test::ToneOnly(), false));
  EXPECT_EQ(recorder.FrameWidth(), -1);
  EXPECT_EQ(recorder.FrameHeight(), -1);
  ASSERT_TRUE(WaitFor([&] { return recorder.Count(psEnd) >= 3; }));
  EXPECT_EQ(recorder.LastPosition(), recorder.Duration());
  EXPECT_GT(display.LineBatchCount(), 0);
  EXPECT_EQ(display.PictureCount(), 0);
  // Two stereo bands: one line per column and channel, and one separator.
  EXPECT_EQ(display.LastLines().size(), 2u * kScreenWidth + 1);

  const size_t before = recorder.Events().size();
  player.Seek(kSeekAnyFrame, false, 0);
  ASSERT_TRUE(WaitFor([&] {
    const auto events = recorder.Events();
    for (size_t i = before; i < events.size(); ++i) {
      if (events[i].Kind == test::TRecordedEvent::kPosition && events[i].Position < 500000)
        return true;
    }
    return false;
  }));
  // Back at the start, the end is no longer reported until it comes again.
  const auto events = recorder.Events();
  bool rewound = false;
  for (size_t i = before; i < events.size(); ++i) {
    if (events[i].Kind == test::TRecordedEvent::kPosition && events[i].Position < 500000) {
      rewound = true;
    } else if (rewound && events[i].Kind == test::TRecordedEvent::kState) {
      EXPECT_NE(events[i].State, psEnd);
    }
  }
}

TEST_F(PlayerTest, SeekingWhilePausedShowsTheNewPictureAndStaysPaused) {
  ASSERT_TRUE(Open(test::CounterMovie(), true));
  ASSERT_TRUE(WaitFor([&] { return OpenedPaused(); }));
  player.Seek(kSeekKeyFrame, true, 1000000);
  ASSERT_TRUE(WaitFor([&] { return FrameShown(25); }));
  Idle(300ms);
  std::vector<int> frames = ShownFrames();
  EXPECT_EQ(frames.back(), 25);
  frames.erase(std::remove(frames.begin(), frames.end(), 0), frames.end());
  EXPECT_EQ(frames, (std::vector<int>{1, 25}));
  EXPECT_TRUE(player.Paused());
  EXPECT_EQ(StatesAfterOpening(), (std::vector<TPlayState>{psPause}));
  int64_t pts = 0;
  EXPECT_EQ(FrameNumber(player.CurrentFrame(pts)), 25);
  EXPECT_EQ(pts, 1000000);
  EXPECT_NEAR(recorder.LastPosition(), 1000000, 1000);
}

// Each step shows one picture after the last one. (On a busy machine the decoder may skip a
// picture to catch up, so the next one is not always the very next frame.)
TEST_F(PlayerTest, SteppingTwiceShowsTwoNewPicturesAndReportsOnce) {
  ASSERT_TRUE(Open(test::CounterMovie(), true));
  ASSERT_TRUE(WaitFor([&] { return OpenedPaused(); }));
  auto stepped = [&](int after) {
    const std::vector<int> frames = ShownFrames();
    return player.Paused() && frames.back() > after;
  };
  player.Step();
  ASSERT_TRUE(WaitFor([&] { return stepped(1); })) << ::testing::PrintToString(ShownFrames());
  const int first = LastShownFrame();
  player.Step();
  ASSERT_TRUE(WaitFor([&] { return stepped(first); })) << ::testing::PrintToString(ShownFrames());
  const int second = LastShownFrame();
  Idle(300ms);
  std::vector<int> frames = ShownFrames();
  frames.erase(std::remove(frames.begin(), frames.end(), 0), frames.end());
  EXPECT_EQ(frames, (std::vector<int>{1, first, second}));
  EXPECT_LE(second, 5);
  EXPECT_EQ(StatesAfterOpening(), (std::vector<TPlayState>{psPause, psStep}));
  EXPECT_TRUE(player.Paused());
}

TEST_F(PlayerTest, PauseAndResume) {
  ASSERT_TRUE(Open(test::CounterMovie(), false));
  ASSERT_TRUE(WaitFor(
      [&] { return recorder.LastPosition() != kNoTimestamp && recorder.LastPosition() > 200000; }));
  player.Pause();
  EXPECT_TRUE(player.Paused());
  player.Pause();  // already paused: nothing
  ASSERT_TRUE(WaitFor([&] { return HasState(psPause); }));
  // The pictures queued before the pause are still shown when due; then nothing moves.
  int shown = -1;
  ASSERT_TRUE(WaitFor([&] {
    const int before = display.PictureCount();
    Idle(400ms);
    return std::exchange(shown, display.PictureCount()) == before;
  }));
  EXPECT_LT(FrameNumber(display.Pictures().back()), 40);
  EXPECT_LT(recorder.LastPosition(), recorder.Duration());
  player.Resume();
  EXPECT_FALSE(player.Paused());
  ASSERT_TRUE(WaitFor([&] { return HasState(psEnd); }));
  EXPECT_EQ(recorder.States(), (std::vector<TPlayState>{psPlay, psPause, psResume, psEnd}));
}

TEST_F(PlayerTest, SeekBeyondTheDurationGoesToTheEnd) {
  ASSERT_TRUE(Open(test::CounterMovie(), false));
  const int64_t duration = recorder.Duration();
  player.Seek(kSeekKeyFrame, true, 10 * duration);
  ASSERT_TRUE(WaitFor([&] { return HasState(psEnd) && recorder.LastPosition() == duration; }));
  // Only pictures near the end follow the seek.
  const std::vector<int> frames = ShownFrames();
  ASSERT_FALSE(frames.empty());
  EXPECT_GE(frames.back(), 45);
}

TEST_F(PlayerTest, HookDrawsOnThePicturesShown) {
  player.SetHook(true);
  player.SetOnHook([this](TDEDadiru*, TBitmap24& bitmap, int64_t pts) {
    {
      std::lock_guard lock(hookMutex);
      hookedPts.push_back(pts);
    }
    for (int y = 0; y < 16; ++y) std::fill_n(bitmap.Scanline(y), 16 * 3, uint8_t{0});
  });
  ASSERT_TRUE(Open(test::CounterMovie(), true));
  ASSERT_TRUE(WaitFor([&] { return OpenedPaused(); }));
  // Frame 1 has its first bar bright; the hook blackened its top-left corner.
  const TShownPicture frame1 = ShownFrame(1);
  EXPECT_LT(frame1.Luma[5 * frame1.Width + 5], 30);
  EXPECT_GT(frame1.Luma[60 * frame1.Width + 5], 200);
  EXPECT_EQ(HookedPts(), (std::vector<int64_t>{0, 40000}));
}

// A clip stored lying, its left half white, whose display matrix turns it a quarter clockwise:
// the player shows, hooks and reports it upright, the white half at the top.
TEST_F(PlayerTest, ATurnedClipIsShownHookedAndReportedUpright) {
  const std::string turned = test::MakeTurnedMedia(
      "player-turned.mp4",
      "-f lavfi -i color=c=white:size=32x48:rate=10:duration=1 -f lavfi "
      "-i color=c=black:size=32x48:rate=10:duration=1 -filter_complex hstack -c:v mpeg4 -q:v 2",
      90);
  std::atomic<int> hookedWidth{0}, hookedHeight{0}, hookedTopLeft{-1};
  player.SetHook(true);
  player.SetOnHook([&](TDEDadiru*, TBitmap24& bitmap, int64_t) {
    hookedWidth = bitmap.Width();
    hookedHeight = bitmap.Height();
    hookedTopLeft = bitmap.Scanline(2)[3 * 2];
  });
  ASSERT_TRUE(Open(turned, true));
  ASSERT_TRUE(WaitFor([&] { return HasState(psPause) && display.Pictures().size() >= 2; }));
  EXPECT_EQ(player.VideoTurn(), 90);
  EXPECT_EQ(recorder.FrameWidth(), 48);
  EXPECT_EQ(recorder.FrameHeight(), 64);
  EXPECT_EQ(hookedWidth, 48);
  EXPECT_EQ(hookedHeight, 64);
  EXPECT_GT(hookedTopLeft, 200);
  const std::vector<TShownPicture> shown = display.Pictures();
  ASSERT_FALSE(shown.empty());
  const TShownPicture& p = shown.back();
  ASSERT_EQ(p.Width, 48);
  ASSERT_EQ(p.Height, 64);
  EXPECT_GT(p.Luma[10 * p.Width + 24], 200) << "white above";
  EXPECT_LT(p.Luma[54 * p.Width + 24], 40) << "black below";
  EXPECT_LT(p.Rect.Width, p.Rect.Height) << "laid out standing";
  // The snapshot is the upright picture too.
  const TBitmap24& frame = player.CurrentFrame();
  EXPECT_EQ(frame.Width(), 48);
  EXPECT_EQ(frame.Height(), 64);
}

// SIGTERM and SIGINT stay with the host: the sound library started by playing installs no
// handlers of its own.
TEST_F(PlayerTest, PlayingLeavesTheSignalsToTheHost) {
  for (const int number : {SIGTERM, SIGINT}) std::signal(number, SIG_DFL);
  ASSERT_TRUE(Open(test::CounterMovie(), true));
  ASSERT_TRUE(WaitFor([&] { return OpenedPaused(); }));
  for (const int number : {SIGTERM, SIGINT}) {
    struct sigaction now = {};
    ASSERT_EQ(sigaction(number, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << number;
  }
}

TEST_F(PlayerTest, WithoutHookTheHandlerIsNotCalled) {
  player.SetOnHook([this](TDEDadiru*, TBitmap24&, int64_t) { ++hooked; });
  ASSERT_TRUE(Open(test::CounterMovie(), true));
  ASSERT_TRUE(WaitFor([&] { return OpenedPaused(); }));
  EXPECT_EQ(hooked, 0);
  const TShownPicture frame1 = ShownFrame(1);
  EXPECT_GT(frame1.Luma[5 * frame1.Width + 5], 200);
}

TEST_F(PlayerTest, AHookThatThrowsDoesNotStopPlayback) {
  player.SetHook(true);
  player.SetOnHook([](TDEDadiru*, TBitmap24&, int64_t) { throw std::runtime_error("broken"); });
  ASSERT_TRUE(Open(test::CounterVideo(), false));
  ASSERT_TRUE(WaitFor([&] { return HasState(psEnd); }));
  EXPECT_GT(display.PictureCount(), 2);
}

struct TPlacementCase {
  const char* name;
  const char* ffmpegArgs;
  float aspectRatio;
  TRect expected;
};

class PlacementTest : public PlayerTest, public ::testing::WithParamInterface<TPlacementCase> {};

TEST_P(PlacementTest, PictureIsPlacedInTheDisplay) {
  const TPlacementCase& c = GetParam();
  display.SetKeepPictures(false);
  player.SetAspectRatio(c.aspectRatio);
  ASSERT_TRUE(Open(test::MakeMedia(c.name, c.ffmpegArgs), true));
  ASSERT_TRUE(WaitFor([&] { return display.PictureCount() >= 1; }));
  EXPECT_EQ(display.Pictures()[0].Rect, c.expected);
  EXPECT_EQ(display.Size(), (TSize{kScreenWidth, kScreenHeight}));
}

INSTANTIATE_TEST_SUITE_P(
    Examples, PlacementTest,
    ::testing::Values(
        TPlacementCase{"player-pal.mkv",
                       "-f lavfi -i testsrc=s=720x576:r=25:d=0.2 -vf setsar=16/15 -c:v mpeg4",
                       0,
                       {25, 0, 320, 240}},
        TPlacementCase{"player-hd.mkv",
                       "-f lavfi -i testsrc=s=1920x1080:r=25:d=0.2 -c:v mpeg4",
                       0,
                       {0, 16, 370, 208}},
        TPlacementCase{"player-pal.mkv",
                       "-f lavfi -i testsrc=s=720x576:r=25:d=0.2 -vf setsar=16/15 -c:v mpeg4",
                       -1,
                       {0, 0, 370, 240}}));

TEST_F(PlayerTest, ChangingTheAspectRatioRedrawsAtOnce) {
  ASSERT_TRUE(Open(test::CounterMovie(), true));
  ASSERT_TRUE(WaitFor([&] { return OpenedPaused(); }));
  EXPECT_EQ(display.Pictures().back().Rect, (TRect{25, 0, 320, 240}));
  player.SetAspectRatio(-1);
  ASSERT_TRUE(WaitFor([&] { return display.Pictures().back().Rect == TRect{0, 0, 370, 240}; }));
  EXPECT_EQ(FrameNumber(display.Pictures().back()), 1);
}

TEST_F(PlayerTest, TheHostResizesTheDisplay) {
  ASSERT_TRUE(Open(test::CounterMovie(), true));
  ASSERT_TRUE(WaitFor([&] { return OpenedPaused(); }));
  ASSERT_NE(display.Listener(), nullptr);
  display.Listener()->DisplayResized(320, 120);
  ASSERT_TRUE(WaitFor([&] { return display.Size() == TSize{320, 120}; }));
  EXPECT_EQ(player.ScreenWidth(), 320);
  EXPECT_EQ(player.ScreenHeight(), 120);
  // Paused: the picture is drawn again at its new place.
  ASSERT_TRUE(WaitFor([&] { return display.Pictures().back().Rect == TRect{80, 0, 160, 120}; }));
  player.Stop(true);
  EXPECT_EQ(display.Listener(), nullptr);
  EXPECT_TRUE(display.Closed());
}

TEST_F(PlayerTest, FileOpenReportsSizesAndTakesTheScreenSize) {
  int64_t duration = 0;
  int width = 0;
  int height = 0;
  player.SetOnFileOpen([&](TDEDadiru*, int64_t d, int32_t w, int32_t h, int32_t& sw, int32_t& sh) {
    duration = d;
    width = w;
    height = h;
    EXPECT_EQ(sw, 0);
    sw = 200;
    sh = 150;
  });
  ASSERT_TRUE(Open(test::CounterMovie(), true));
  EXPECT_NEAR(duration, 2000000, 50000);
  EXPECT_EQ(width, test::kCounterWidth);
  EXPECT_EQ(height, test::kCounterHeight);
  ASSERT_TRUE(WaitFor([&] { return display.PictureCount() >= 1; }));
  EXPECT_EQ(display.Size(), (TSize{200, 150}));
  EXPECT_EQ(display.Pictures()[0].Rect, (TRect{0, 0, 200, 150}));
}

TEST_F(PlayerTest, WithoutAScreenSizeTheHostsSizeIsTaken) {
  ASSERT_TRUE(Open(test::CounterMovie(), true));
  EXPECT_EQ(player.ScreenWidth(), kScreenWidth);
  EXPECT_EQ(player.ScreenHeight(), kScreenHeight);
}

TEST_F(PlayerTest, DisabledVideoPlaysTheSoundWithAWaveform) {
  player.SetDisableVideo(true);
  ASSERT_TRUE(Open(test::CounterMovie(), false));
  EXPECT_EQ(recorder.FrameWidth(), -1);
  ASSERT_TRUE(WaitFor([&] { return HasState(psEnd); }));
  EXPECT_EQ(display.PictureCount(), 0);
  EXPECT_GT(display.LineBatchCount(), 0);
  EXPECT_EQ(player.CurrentFrame().Width(), 0);
}

TEST_F(PlayerTest, DisabledDisplayDrawsNothing) {
  player.SetDisableDisplay(true);
  ASSERT_TRUE(Open(test::CounterMovie(), false));
  EXPECT_TRUE(player.DisableVideo());
  ASSERT_TRUE(WaitFor([&] { return HasState(psEnd); }));
  EXPECT_TRUE(display.Modes().empty());
  EXPECT_EQ(display.LineBatchCount(), 0);
}

TEST_F(PlayerTest, DisabledAudioPlaysThePictures) {
  player.SetDisableAudio(true);
  ASSERT_TRUE(Open(test::CounterMovie(), false));
  EXPECT_EQ(player.AudioClockUs(), kNoTimestamp);
  ASSERT_TRUE(WaitFor([&] { return HasState(psEnd) && FrameShown(49); }));
}

TEST_F(PlayerTest, ATruncatedFilePlaysWhatItHasAndEnds) {
  const std::string whole = test::CounterVideo();
  test::TempDir dir;
  const std::string cut = dir.File("cut.mkv");
  const std::string data = test::ReadFile(whole);
  test::WriteFile(cut, data.substr(0, data.size() * 6 / 10));
  ASSERT_TRUE(Open(cut, false));
  ASSERT_TRUE(WaitFor([&] { return HasState(psEnd); }));
  EXPECT_GT(display.PictureCount(), 5);
}

TEST_F(PlayerTest, StopReturnsWhileAnEventHandlerIsSlow) {
  std::atomic<bool> entered{false};
  std::atomic<bool> release{false};
  player.SetTriggerEventInMainThread(false);
  player.SetOnPosition([&](TDEDadiru*, int64_t) {
    entered = true;
    while (!release) std::this_thread::sleep_for(1ms);
  });
  ASSERT_TRUE(Open(test::CounterMovie(), false));
  ASSERT_TRUE(WaitFor([&] { return entered.load(); }));
  player.Stop(true);
  EXPECT_TRUE(player.Paused());
  EXPECT_TRUE(player.EventDeliveryRunning());  // still inside the handler
  release = true;
  EXPECT_TRUE(WaitFor([&] { return !player.EventDeliveryRunning(); }));
}

// Hosts stop the player from its own events, delivered in the main thread.
TEST_F(PlayerTest, StopWithWaitFromAHandlerInTheMainThreadReturnsAndEnds) {
  for (const bool fromState : {false, true}) {
    SCOPED_TRACE(fromState ? "OnState" : "OnPosition");
    std::atomic<int> stops{0};
    std::atomic<bool> returned{false};
    std::thread::id stoppedOn;
    const auto stopOnce = [&] {
      if (stops++ > 0) return;
      stoppedOn = std::this_thread::get_id();
      player.Stop(true);
      returned = true;
    };
    if (fromState) {
      recorder.SetStateAction([&](TPlayState state) {
        if (state == psPlay) stopOnce();
      });
    } else {
      player.SetOnPosition([&](TDEDadiru*, int64_t) { stopOnce(); });
    }
    const int stopsBefore = recorder.Count(psStop);
    const int picturesBefore = display.PictureCount();
    ASSERT_TRUE(Open(test::CounterMovie(), false));
    ASSERT_TRUE(WaitFor([&] { return returned.load(); }));
    EXPECT_EQ(stoppedOn, std::this_thread::get_id());
    ASSERT_TRUE(WaitFor([&] { return recorder.Count(psStop) > stopsBefore; }));
    EXPECT_TRUE(player.Paused()) << "no file plays";
    EXPECT_TRUE(WaitFor([&] { return !player.EventDeliveryRunning(); }));
    EXPECT_LT(display.PictureCount() - picturesBefore, 40) << "stopped long before the end";
    recorder.SetStateAction(nullptr);
    recorder.Attach(player);
  }
}

// A host's handlers often use the host, which goes with the player.
TEST_F(PlayerTest, APlayerBeingDestroyedCallsNoHandler) {
  std::atomic<bool> destroying{false};
  std::atomic<int> calledWhileDestroying{0};
  std::atomic<int> positions{0};
  {
    TDEDadiru other;
    other.SetOnPosition([&](TDEDadiru*, int64_t) {
      ++positions;
      if (destroying) ++calledWhileDestroying;
    });
    other.SetOnState([&](TDEDadiru*, TPlayState) {
      if (destroying) ++calledWhileDestroying;
    });
    ASSERT_TRUE(other.Open(test::CounterMovie(), &display, false)) << other.LastError();
    ASSERT_TRUE(WaitFor([&] { return positions > 0; }));
    destroying = true;
  }
  EXPECT_EQ(calledWhileDestroying, 0);
}

TEST_F(PlayerTest, StopEndsTheDeliveryThreadWithoutAStateHandler) {
  player.SetOnState(nullptr);
  ASSERT_TRUE(Open(test::CounterMovie(), false));
  ASSERT_TRUE(WaitFor([&] { return display.PictureCount() >= 1; }));
  EXPECT_TRUE(player.EventDeliveryRunning());
  player.Stop(true);
  EXPECT_TRUE(WaitFor([&] { return !player.EventDeliveryRunning(); }));
}

TEST_F(PlayerTest, StopReportsStopAndANewFileCanBeOpened) {
  ASSERT_TRUE(Open(test::CounterMovie(), true));
  EXPECT_EQ(player.Probe().VideoStreamCount(), 1);
  EXPECT_EQ(player.Probe().AudioStreamCount(), 1);
  ASSERT_TRUE(WaitFor([&] { return HasState(psPause); }));
  player.Stop(true);
  EXPECT_EQ(player.Probe().StreamCount(), -1);
  ASSERT_TRUE(WaitFor([&] { return HasState(psStop); }));
  EXPECT_EQ(player.State(), psStop);
  EXPECT_TRUE(player.Paused());
  // Open stops what plays itself.
  ASSERT_TRUE(Open(test::CounterMovie(), false));
  ASSERT_TRUE(Open(test::ToneOnly(), false));
  EXPECT_EQ(player.Probe().VideoStreamCount(), 0);
  ASSERT_TRUE(WaitFor([&] { return HasState(psEnd); }));
  EXPECT_EQ(player.FileName(), test::ToneOnly());
}

TEST_F(PlayerTest, BitmapSubtitlesAreBlendedWhileTheyAreDue) {
  ASSERT_TRUE(Open(test::SubtitledMovie(), false));
  ASSERT_TRUE(WaitFor([&] { return HasState(psEnd); }));
  const TRect box = test::kSubtitleBox;
  int withBox = 0;
  for (const TShownPicture& p : display.Pictures()) {
    const int luma = p.Luma[(box.Y + box.Height / 2) * p.Width + box.X + box.Width / 2];
    const int outside = p.Luma[(box.Y + box.Height / 2) * p.Width + box.X + box.Width + 10];
    EXPECT_LT(outside, 60) << p.Pts;
    if (p.Pts >= 450000 && p.Pts <= 1150000) {
      EXPECT_GT(luma, 200) << p.Pts;
    } else if (p.Pts < 350000 || p.Pts > 1250000) {
      EXPECT_LT(luma, 60) << p.Pts;
    }
    withBox += luma > 200;
  }
  EXPECT_GT(withBox, 5);
}

TEST_F(PlayerTest, OpenFailures) {
  test::TempDir dir;
  const std::string missing = dir.File("missing.mkv");
  const std::string garbage = dir.File("garbage.mkv");
  test::WriteFile(garbage, std::string(4096, '\x5a'));
  const std::string subtitles = dir.File("only.srt");
  test::WriteFile(subtitles, "1\n00:00:00,000 --> 00:00:01,000\nHello\n\n");
  const std::string longName = "/tmp/" + std::string(1100, 'a') + ".mkv";
  const struct {
    std::string file;
    std::string error;
  } cases[] = {
      {missing, LibraryErrorText(missing, AVERROR(ENOENT))},
      {garbage, LibraryErrorText(garbage, AVERROR_INVALIDDATA)},
      {subtitles, subtitles + ": could not open codecs, no stream to play."},
      {longName, longName + ": file name too long"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(player.Open(c.file, &display, false));
    EXPECT_EQ(player.LastError(), c.error);
    EXPECT_TRUE(player.Paused());
  }
  EXPECT_TRUE(recorder.States().empty());
  EXPECT_FALSE(player.EventDeliveryRunning());
}

TEST_F(PlayerTest, WithoutLibrariesNothingOpens) {
  CodecLoader::UnloadSet(PlayerLibraries());
  CodecLoader::SetLibraryCheck(
      [](TCodecLibrary lib) { return lib == clSDL ? std::string("not installed") : ""; });
  TDEDadiru other;
  EXPECT_FALSE(other.LoadLibraries(""));
  EXPECT_EQ(other.LastError(), "Load library libSDL2-2.0.so.0 error: not installed");
  EXPECT_FALSE(other.LibrariesLoaded());
  EXPECT_FALSE(other.Open(test::CounterMovie(), &display, false));
  EXPECT_EQ(other.LastError(), "libav or libsdl not loaded.");
  CodecLoader::SetLibraryCheck(nullptr);
  EXPECT_TRUE(other.LoadLibraries(""));
}

TEST_F(PlayerTest, OwnWindowWhenNoDisplayIsGiven) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  ASSERT_TRUE(player.Open(test::CounterMovie(), nullptr, true)) << player.LastError();
  ASSERT_TRUE(WaitFor([&] { return HasState(psPause); }));
  EXPECT_EQ(display.PictureCount(), 0);
  player.Stop(true);
  EXPECT_TRUE(WaitFor([&] { return HasState(psStop); }));
}

TEST_F(PlayerTest, PropertiesKeepTheirRanges) {
  EXPECT_EQ(player.AudioVolume(), 128);
  player.SetAudioVolume(500);
  EXPECT_EQ(player.AudioVolume(), 128);
  player.SetAudioVolume(-3);
  EXPECT_EQ(player.AudioVolume(), 0);
  EXPECT_TRUE(player.TriggerEventInMainThread());
  EXPECT_EQ(player.AudioDriver(), adDefault);
  EXPECT_EQ(AudioDriverName(adDefault), nullptr);
  EXPECT_STREQ(AudioDriverName(adWaveOut), "alsa");
}

}  // namespace
}  // namespace marten
