/*
 * Runs the SDL-backed display under SDL's dummy video driver, so no real screen is needed. One
 * test drives window creation, picture and line drawing, resizing and closing through SetMode,
 * ShowPicture, DrawLines, Update and Close. The other pushes made-up window events and checks that
 * Pump hands them to an attached listener. SetUp starts the video subsystem before each test and
 * TearDown stops it, so every display lives between those two calls.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "player/SdlWindowDisplay.h"

namespace marten {
namespace {

// Counts each callback it receives, so a test can compare the totals before and after a Pump.
struct TListener : TDisplayListener {
  int resized = 0;
  int exposed = 0;
  int closes = 0;
  void DisplayResized(int, int) override { ++resized; }
  void DisplayExposed() override { ++exposed; }
  void DisplayCloseRequested() override { ++closes; }
};

class SdlWindowDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The driver must be named before SDL_InitSubSystem reads the environment; the overwrite flag
    // 1 replaces any driver already set there.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
  void TearDown() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
};

TEST_F(SdlWindowDisplayTest, OpensAWindowTitledDEDadiruAndDraws) {
  TSdlWindowDisplay display;
  TSize obtained;
  ASSERT_TRUE(display.SetMode(64, 48, obtained));
  ASSERT_NE(display.Window(), nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(display.Window()), "DEDadiru");
  EXPECT_EQ(obtained, (TSize{64, 48}));
  // After SetMode, obtained reports 64 x 48, yet the test still expects ClientSize to be the
  // default TSize.
  EXPECT_EQ(display.ClientSize(), (TSize{}));

  AVFramePtr picture = MakeFrame();
  picture->format = AV_PIX_FMT_YUV420P;
  picture->width = 32;
  picture->height = 24;
  ASSERT_EQ(av_frame_get_buffer(picture.get(), 0), 0);
  // The 32 x 24 picture sits centred in the 64 x 48 window: (64 - 32) / 2 = 16 and (48 - 24) / 2 =
  // 12.
  display.ShowPicture(*picture, {16, 12, 32, 24});
  display.DrawLines({{0, 0, 1, 10}, {0, 20, 64, 1}}, kWhite);
  display.Update({0, 0, 64, 48});

  ASSERT_TRUE(display.SetMode(80, 60, obtained));
  EXPECT_EQ(obtained, (TSize{80, 60}));
  display.Close();
  EXPECT_EQ(display.Window(), nullptr);
  // Once the display is closed, a zero width must make SetMode fail.
  EXPECT_FALSE(display.SetMode(0, 10, obtained));
}

TEST_F(SdlWindowDisplayTest, WindowEventsReachTheListener) {
  TSdlWindowDisplay display;
  TListener listener;
  display.Attach(&listener);
  TSize obtained;
  ASSERT_TRUE(display.SetMode(64, 48, obtained));
  // Events queued by creating the window are drained first, and the resize count is read only
  // afterwards, so a resize SDL emits by itself is not mistaken for the pushed one.
  display.Pump();  // whatever creating the window queued
  const int resizedBefore = listener.resized;
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  // Each pushed event carries this window's id, so the display can tell that the event belongs to
  // its window.
  event.window.windowID = SDL_GetWindowID(display.Window());
  for (Uint8 kind :
       {SDL_WINDOWEVENT_SIZE_CHANGED, SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_CLOSE}) {
    event.window.event = kind;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
  }
  display.Pump();
  EXPECT_EQ(listener.resized, resizedBefore + 1);
  // The expose check only needs one or more calls, so extra expose events from the driver do not
  // fail it.
  EXPECT_GE(listener.exposed, 1);
  EXPECT_EQ(listener.closes, 1);
}

}  // namespace
}  // namespace marten
