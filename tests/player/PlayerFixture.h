// The fixture of the player tests that drive a whole player: a player drawing into an in-memory
// display that keeps every shown picture, with its events recorded.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "base/MainThreadQueue.h"
#include "player/DEDadiru.h"
#include "player/MemoryDisplay.h"
#include "player/PlayerTestSupport.h"

namespace marten::test {

class PlayerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterMainThread();
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ASSERT_TRUE(player.LoadLibraries("")) << player.LastError();
    display.SetKeepPictures(true);
    recorder.Attach(player);
  }

  bool Open(const std::string& file, bool paused) {
    if (file.empty()) return false;
    const bool ok = player.Open(file, &display, paused);
    EXPECT_TRUE(ok) << player.LastError();
    return ok;
  }

  // Frame numbers of the pictures shown so far.
  std::vector<int> ShownFrames() const {
    std::vector<int> frames;
    for (const TShownPicture& p : display.Pictures()) frames.push_back(FrameNumber(p));
    return frames;
  }

  // The frame number of the picture shown last; -1 before the first.
  int LastShownFrame() const {
    const std::vector<int> frames = ShownFrames();
    return frames.empty() ? -1 : frames.back();
  }

  bool FrameShown(int frame) const {
    for (int f : ShownFrames()) {
      if (f == frame) return true;
    }
    return false;
  }

  bool HasState(TPlayState state) const { return recorder.Count(state) > 0; }

  // After Open paused: paused with the second picture on the screen. (The first one may have
  // been dropped as late on a busy machine: it is due as soon as it is decoded.)
  bool OpenedPaused() const { return HasState(psPause) && LastShownFrame() == 1; }

  // The states reported, without the psPlay of the opening: a paused opening reports psPause so
  // soon after it that the two may collapse into one report.
  std::vector<TPlayState> StatesAfterOpening() const {
    std::vector<TPlayState> states = recorder.States();
    if (!states.empty() && states.front() == psPlay) states.erase(states.begin());
    return states;
  }

  TShownPicture ShownFrame(int frame) const {
    for (const TShownPicture& p : display.Pictures()) {
      if (FrameNumber(p) == frame) return p;
    }
    ADD_FAILURE() << "frame " << frame << " was not shown";
    return {};
  }

  std::vector<int64_t> HookedPts() const {
    std::lock_guard lock(hookMutex);
    return hookedPts;
  }

  // Handlers may still run while the player stops after the test body, so they keep their
  // state here. Members go in reverse order: the player first, then what its handlers use.
  TMemoryDisplay display{{kScreenWidth, kScreenHeight}};
  test::TPlayerRecorder recorder;
  mutable std::mutex hookMutex;  // guards hookedPts (video thread and test thread)
  std::vector<int64_t> hookedPts;
  std::atomic<int> hooked{0};
  TDEDadiru player;

  static constexpr int kScreenWidth = 370;
  static constexpr int kScreenHeight = 240;
};

}  // namespace marten::test
