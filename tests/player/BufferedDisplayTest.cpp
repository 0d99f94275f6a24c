#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <set>
#include <thread>

#include "base/MainThreadQueue.h"
#include "player/BufferedDisplay.h"
#include "player/DEDadiru.h"
#include "player/PlayerTestSupport.h"
#include "support/TestMedia.h"

namespace marten {
namespace {

int Red(uint32_t p) {
  return (p >> 16) & 0xff;
}
int Green(uint32_t p) {
  return (p >> 8) & 0xff;
}
int Blue(uint32_t p) {
  return p & 0xff;
}

uint32_t At(const TDisplayPicture& p, int x, int y) {
  return p.Pixels[static_cast<size_t>(y) * p.Width + x];
}

// Scaling and the colour conversion may move a channel by a step or two.
bool Near(uint32_t a, uint32_t b) {
  return (a >> 24) == (b >> 24) && std::abs(Red(a) - Red(b)) <= 4 &&
         std::abs(Green(a) - Green(b)) <= 4 && std::abs(Blue(a) - Blue(b)) <= 4;
}

// The largest difference of one colour channel between two pixels of the rectangle; a picture
// made of one colour gives (nearly) 0, one torn between two pictures gives much more.
int Spread(const TDisplayPicture& p, const TRect& r) {
  int low[3] = {255, 255, 255};
  int high[3] = {0, 0, 0};
  for (int y = r.Y; y < r.Y + r.Height; ++y) {
    for (int x = r.X; x < r.X + r.Width; ++x) {
      const uint32_t pixel = At(p, x, y);
      const int channels[3] = {Red(pixel), Green(pixel), Blue(pixel)};
      for (int c = 0; c < 3; ++c) {
        low[c] = std::min(low[c], channels[c]);
        high[c] = std::max(high[c], channels[c]);
      }
    }
  }
  return std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2], 0});
}

struct TResizeRecorder : TDisplayListener {
  std::vector<TSize> Sizes;
  void DisplayResized(int width, int height) override { Sizes.push_back({width, height}); }
  void DisplayExposed() override {}
  void DisplayCloseRequested() override {}
};

// One YUV 4:2:0 picture of a single colour.
AVFramePtr UniformPicture(int width, int height, uint8_t y, uint8_t u, uint8_t v) {
  AVFramePtr frame(av_frame_alloc());
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = width;
  frame->height = height;
  EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
  const uint8_t values[3] = {y, u, v};
  for (int plane = 0; plane < 3; ++plane) {
    const int rows = plane == 0 ? height : height / 2;
    const int columns = plane == 0 ? width : width / 2;
    for (int row = 0; row < rows; ++row) {
      std::fill_n(frame->data[plane] + static_cast<ptrdiff_t>(row) * frame->linesize[plane],
                  columns, values[plane]);
    }
  }
  return frame;
}

TEST(BufferedDisplayTest, DrawingIsPublishedOnlyByAnUpdate) {
  int changes = 0;
  TBufferedDisplay display([&] { ++changes; });
  TSize obtained;
  EXPECT_FALSE(display.SetMode(0, 10, obtained));
  EXPECT_FALSE(display.SetMode(100000, 10, obtained));
  ASSERT_TRUE(display.SetMode(40, 30, obtained));
  EXPECT_EQ(obtained, (TSize{40, 30}));
  EXPECT_FALSE(display.ReadLatest([](const TDisplayPicture&) {}));

  const AVFramePtr picture = UniformPicture(16, 8, 235, 128, 128);  // white
  picture->pts = 40000;
  display.ShowPicture(*picture, {10, 5, 20, 10});
  EXPECT_EQ(display.Latest().Serial, 0u);  // drawn, not yet published
  display.Update({10, 5, 20, 10});
  const TDisplayPicture shown = display.Latest();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(shown.Serial, 1u);
  EXPECT_EQ(shown.Pts, 40000);
  EXPECT_EQ(shown.PictureRect, (TRect{10, 5, 20, 10}));
  struct {
    int X, Y;
    uint32_t Expected;
  } points[] = {{0, 0, 0xff000000},   {9, 5, 0xff000000},   {10, 5, 0xffffffff},
                {29, 14, 0xffffffff}, {30, 14, 0xff000000}, {29, 15, 0xff000000}};
  for (const auto& p : points) {
    EXPECT_TRUE(Near(At(shown, p.X, p.Y), p.Expected))
        << p.X << "," << p.Y << ": " << std::hex << At(shown, p.X, p.Y);
  }

  // Fills and lines are clipped to the area; the lines are kept beside the pixels.
  display.Fill({-5, -5, 100, 100}, {0, 0, 255});
  const std::vector<TRect> lines{{3, 0, 1, 30}, {0, 29, 80, 1}};
  display.DrawLines(lines, {255, 0, 0});
  display.Update({0, 0, 40, 30});
  const TDisplayPicture drawn = display.Latest();
  EXPECT_EQ(drawn.Serial, 2u);
  EXPECT_EQ(drawn.Lines, lines);
  EXPECT_EQ(At(drawn, 3, 10), 0xffff0000u);
  EXPECT_EQ(At(drawn, 39, 29), 0xffff0000u);
  EXPECT_EQ(At(drawn, 4, 10), 0xff0000ffu);

  display.Close();
  EXPECT_TRUE(display.Closed());
  EXPECT_EQ(changes, 3);  // the host hears of the close too
  ASSERT_TRUE(display.SetMode(20, 20, obtained));
  EXPECT_FALSE(display.Closed());
}

TEST(BufferedDisplayTest, TheHostsSizeReachesTheAttachedPlayer) {
  TBufferedDisplay display;
  TResizeRecorder listener;
  display.SetClientSize({320, 200});  // nobody attached yet
  EXPECT_EQ(display.ClientSize(), (TSize{320, 200}));
  display.Attach(&listener);
  display.SetClientSize({640, 360});
  display.SetClientSize({0, 0});  // a hidden host has no size to draw at
  display.Attach(nullptr);
  display.SetClientSize({100, 100});
  EXPECT_EQ(listener.Sizes, (std::vector<TSize>{{640, 360}}));
}

class BufferedDisplayPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterMainThread();
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ASSERT_TRUE(player.LoadLibraries("")) << player.LastError();
    recorder.Attach(player);
  }

  std::atomic<int> changes{0};
  std::atomic<bool> changedInTestThread{false};
  const std::thread::id testThread = std::this_thread::get_id();
  TBufferedDisplay display{[this] {
    ++changes;
    if (std::this_thread::get_id() == testThread) changedInTestThread = true;
  }};
  test::TPlayerRecorder recorder;
  TDEDadiru player;  // last: stops before what its handlers and display use goes away
};

// Every picture is one colour, a different one each time: a reader that saw parts of two
// pictures would find two colours in one.
std::string UniformColourMovie() {
  return test::MakeMedia(
      "buffered-display-colours.mkv",
      "-f lavfi -i \"color=c=black:s=160x120:r=25:d=2,format=yuv420p,"
      "geq=lum='40+mod(N*37\\,180)':cb='98+mod(N*23\\,60)':cr='158-mod(N*29\\,60)'\""
      " -c:v mpeg4 -g 1 -q:v 2");
}

TEST_F(BufferedDisplayPlayerTest, AReaderThreadGetsWholePicturesWhileAFilePlays) {
  const std::string movie = UniformColourMovie();
  ASSERT_FALSE(movie.empty());
  display.SetClientSize({370, 240});

  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::set<uint64_t> serials;
  std::set<uint32_t> colours;
  std::thread reader([&] {
    while (!done) {
      display.ReadLatest([&](const TDisplayPicture& p) {
        if (p.Pts < 0) return;
        if (Spread(p, p.PictureRect) > 12) ++torn;
        if (serials.insert(p.Serial).second) {
          colours.insert(At(p, p.PictureRect.X + p.PictureRect.Width / 2,
                            p.PictureRect.Y + p.PictureRect.Height / 2));
        }
      });
      std::this_thread::yield();
    }
  });
  ASSERT_TRUE(player.Open(movie, &display, false)) << player.LastError();
  const bool ended = test::WaitFor([&] { return recorder.Count(psEnd) > 0; });
  done = true;
  reader.join();
  ASSERT_TRUE(ended);

  EXPECT_EQ(torn, 0);
  EXPECT_GE(serials.size(), 10u);
  EXPECT_GE(colours.size(), 10u);
  EXPECT_GE(changes, static_cast<int>(serials.size()));
  EXPECT_FALSE(changedInTestThread);  // told from the player's own thread
  // The picture keeps its 4:3 shape inside the host's area.
  const TDisplayPicture last = display.Latest();
  EXPECT_EQ(last.Width, 370);
  EXPECT_EQ(last.Height, 240);
  EXPECT_EQ(last.PictureRect.Height, 240);
  EXPECT_NEAR(last.PictureRect.Width, 320, 2);
}

TEST_F(BufferedDisplayPlayerTest, SoundAloneLeavesItsWaveformLines) {
  display.SetClientSize({200, 100});
  ASSERT_TRUE(player.Open(test::ToneOnly(), &display, false)) << player.LastError();
  ASSERT_TRUE(test::WaitFor([&] { return recorder.Count(psEnd) > 0; }));
  ASSERT_TRUE(test::WaitFor([&] { return !display.Latest().Lines.empty(); }));
  const TDisplayPicture p = display.Latest();
  EXPECT_EQ(p.Pts, -1);
  // Two stereo bands: one line per column and channel, and one separator, drawn in white.
  EXPECT_EQ(p.Lines.size(), 2u * 200 + 1);
  for (const TRect& line : p.Lines) {
    if (line.Width > 0 && line.Height > 0) {
      EXPECT_EQ(At(p, line.X, line.Y), 0xffffffffu) << line.X << "," << line.Y;
    }
  }
}

}  // namespace
}  // namespace marten
