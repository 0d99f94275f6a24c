// Pictures handed to the host (hook and preview), the job's preview window and frame hook
// modules.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "EngineTestSupport.h"
#include "codec/FrameHookModules.h"
#include "engine/SdlPreviewWindow.h"

namespace marten::test {
namespace {

// 30 pictures of 160x120 with smooth colours: the round trip through a bitmap changes them
// only a little, unlike the saturated edges of a test pattern.
std::string SmoothClip() {
  return MakeMedia("engine-smooth.mkv",
                   "-f lavfi -i nullsrc=s=160x120:r=25 -vf "
                   "geq=lum='40+X':cb='100+Y/2':cr='110+X/8',format=yuv420p -frames:v 30 "
                   "-c:v ffv1");
}
constexpr size_t kFrames = 30;

class HookTest : public JobTest {
 protected:
  // A lossless copy of the clip's pictures, through whatever the job was given.
  std::string Convert(const std::string& name,
                      const std::vector<std::pair<std::string, std::string>>& options = {}) {
    const std::string out = dir.File(name);
    if (!job.OpenInput(SmoothClip())) return "input: " + job.LastErrorText();
    job.SetOption("vcodec", "rawvideo");
    job.SetOption("an", "1");
    for (const auto& [n, v] : options) job.SetOption(n, v);
    if (job.OpenOutput(out) < 0) return "output: " + job.LastErrorText();
    job.StartJob(false);
    return job.ErrorText();
  }
  // The pictures of the same conversion without anything hooked.
  const std::vector<AVFramePtr>& Plain() {
    if (plain_.empty()) {
      TCustomTranscodeJob other;
      other.ResetJob();
      EXPECT_TRUE(other.OpenInput(SmoothClip()));
      other.SetOption("vcodec", "rawvideo");
      other.SetOption("an", "1");
      EXPECT_EQ(other.OpenOutput(dir.File("plain.nut")), 1);
      other.StartJob(false);
      plain_ = DecodeVideo(dir.File("plain.nut"));
    }
    return plain_;
  }
  TempDir dir;

 private:
  std::vector<AVFramePtr> plain_;
};

constexpr int kX0 = 40, kX1 = 80, kY0 = 30, kY1 = 70;

TEST_F(HookTest, HookDrawsIntoTheEncodedPictures) {
  std::vector<int> frameNumbers;
  std::vector<int64_t> times;
  job.OnCustomHook = [&](TCustomTranscodeJob* sender, TBitmap24& bitmap, int frame, int64_t timeUs,
                         bool& update, bool& stopHook) {
    EXPECT_EQ(sender, &job);
    EXPECT_TRUE(update);
    EXPECT_FALSE(stopHook);
    EXPECT_EQ(bitmap.Width(), 160);
    EXPECT_EQ(bitmap.Height(), 120);
    for (int y = kY0; y < kY1; ++y) memset(bitmap.Scanline(y) + kX0 * 3, 255, (kX1 - kX0) * 3);
    frameNumbers.push_back(frame);
    times.push_back(timeUs);
  };
  ASSERT_EQ(Convert("hooked.nut"), "");
  ASSERT_EQ(frameNumbers.size(), kFrames);
  EXPECT_EQ(frameNumbers.front(), 1);
  EXPECT_EQ(frameNumbers.back(), 30);
  EXPECT_EQ(times[1] - times[0], 40000);
  const std::vector<AVFramePtr> hooked = DecodeVideo(dir.File("hooked.nut"));
  ASSERT_EQ(hooked.size(), Plain().size());
  int worst = 0;
  for (size_t i = 0; i < hooked.size(); i += 7) {
    for (int y = 0; y < 120; ++y) {
      for (int x = 0; x < 160; ++x) {
        const int luma = Luma(hooked[i].get(), x, y);
        if (x >= kX0 && x < kX1 && y >= kY0 && y < kY1) {
          ASSERT_NEAR(luma, 235, 1) << x << "," << y;
        } else {
          worst = std::max(worst, std::abs(luma - Luma(Plain()[i].get(), x, y)));
        }
      }
    }
  }
  // Outside the square only the round trip through the bitmap shows.
  EXPECT_LE(worst, 3);
}

TEST_F(HookTest, BgrPicturesOfOddAndEvenSizes) {
  // An even BGR picture is drawn on in place; an odd one goes through a conversion.
  for (const char* size : {"160x120", "161x121"}) {
    SCOPED_TRACE(size);
    job.ResetJob();
    const std::string bgr = MakeMedia(std::string("engine-bgr-") + size + ".nut",
                                      std::string("-f lavfi -i testsrc=size=") + size +
                                          ":rate=25 -frames:v 3 -pix_fmt bgr24 -c:v rawvideo");
    int width = 0;
    job.OnCustomHook = [&](TCustomTranscodeJob*, TBitmap24& bitmap, int, int64_t, bool&, bool&) {
      width = bitmap.Width();
      bitmap.Fill(10, 20, 30);
    };
    ASSERT_TRUE(job.OpenInput(bgr));
    job.SetOption("vcodec", "rawvideo");
    ASSERT_EQ(job.OpenOutput(dir.File("bgr.nut")), 1);
    job.StartJob(false);
    ASSERT_EQ(job.ErrorText(), "");
    EXPECT_EQ(width, std::stoi(size));
    const std::vector<AVFramePtr> frames = DecodeVideo(dir.File("bgr.nut"));
    ASSERT_EQ(frames.size(), 3u);
    const AVFrame* f = frames[2].get();
    ASSERT_EQ(f->format, AV_PIX_FMT_BGR24);
    const uint8_t* last = f->data[0] + (f->height - 1) * f->linesize[0] + (f->width - 1) * 3;
    EXPECT_EQ(std::vector<int>(last, last + 3), (std::vector<int>{10, 20, 30}));
  }
}

TEST_F(HookTest, AHookThatRaisesLeavesThePicturesAlone) {
  int calls = 0;
  job.OnCustomHook = [&](TCustomTranscodeJob*, TBitmap24& bitmap, int, int64_t, bool&, bool&) {
    ++calls;
    bitmap.Fill(0, 0, 0);
    throw std::runtime_error("no brush");
  };
  ASSERT_EQ(Convert("raised.nut"), "");
  EXPECT_EQ(calls, 30);
  EXPECT_EQ(log.Count("Error occurs OnCustomHook: no brush"), 30);
  const std::vector<AVFramePtr> raised = DecodeVideo(dir.File("raised.nut"));
  ASSERT_EQ(raised.size(), Plain().size());
  for (size_t i = 0; i < raised.size(); i += 7) {
    for (int y = 0; y < 120; ++y) {
      ASSERT_EQ(memcmp(raised[i]->data[0] + y * raised[i]->linesize[0],
                       Plain()[i]->data[0] + y * Plain()[i]->linesize[0], 160),
                0);
    }
  }
}

TEST_F(HookTest, StopHookEndsTheHookingAndUpdateFalseKeepsThePicture) {
  int calls = 0;
  job.OnCustomHook = [&](TCustomTranscodeJob*, TBitmap24& bitmap, int, int64_t, bool& update,
                         bool& stopHook) {
    ++calls;
    bitmap.Fill(255, 255, 255);
    update = false;
    stopHook = true;
  };
  // A module as well: it too stops once the host asked to stop.
  job.SetOption("vhook", MARTEN_INVERT_HOOK);
  ASSERT_EQ(Convert("once.nut"), "");
  EXPECT_EQ(calls, 1);
  const std::vector<AVFramePtr> once = DecodeVideo(dir.File("once.nut"));
  ASSERT_EQ(once.size(), Plain().size());
  EXPECT_EQ(Luma(once[0].get(), 5, 5), Luma(Plain()[0].get(), 5, 5));
  EXPECT_EQ(Luma(once[20].get(), 5, 5), Luma(Plain()[20].get(), 5, 5));
}

// The hook's conversions run beside the encoder and a picture goes out one picture later: each
// still lands in its own place, whether the hook wrote it back or not, up to the last one.
TEST_F(HookTest, EveryPictureKeepsItsPlaceWhenUpdatesComeAndGo) {
  for (const int stopAt : {0, 20}) {  // 0: the hook goes on to the last picture, which it changes
    SCOPED_TRACE(stopAt);
    job.ResetJob();
    int calls = 0;
    job.OnCustomHook = [&](TCustomTranscodeJob*, TBitmap24& bitmap, int frame, int64_t,
                           bool& update, bool& stopHook) {
      ++calls;
      const auto grey = static_cast<uint8_t>(frame * 8);
      bitmap.Fill(grey, grey, grey);
      update = frame % 3 != 1;
      stopHook = frame == stopAt;
    };
    ASSERT_EQ(Convert("mixed.nut"), "");
    const int hooked = stopAt ? stopAt : static_cast<int>(kFrames);
    EXPECT_EQ(calls, hooked);
    const std::vector<AVFramePtr> mixed = DecodeVideo(dir.File("mixed.nut"));
    ASSERT_EQ(mixed.size(), Plain().size());
    for (size_t i = 0; i < mixed.size(); ++i) {
      const int frame = static_cast<int>(i) + 1;
      EXPECT_EQ(mixed[i]->pts, Plain()[i]->pts) << frame;
      if (frame <= hooked && frame % 3 != 1) {
        EXPECT_NEAR(Luma(mixed[i].get(), 100, 60), 16 + frame * 8 * 219 / 255, 2) << frame;
      } else {
        EXPECT_EQ(memcmp(mixed[i]->data[0] + 60 * mixed[i]->linesize[0],
                         Plain()[i]->data[0] + 60 * Plain()[i]->linesize[0], 160),
                  0)
            << frame;
      }
    }
  }
}

TEST_F(HookTest, FrameHookModuleInvertsAndIsLoadedOnceForTwoJobs) {
  ASSERT_EQ(Convert("inverted.nut", {{"vhook", MARTEN_INVERT_HOOK}}), "");
  const size_t loaded = LoadedHookModuleCount();
  const std::vector<AVFramePtr> inverted = DecodeVideo(dir.File("inverted.nut"));
  ASSERT_EQ(inverted.size(), Plain().size());
  for (int x = 0; x < 160; x += 7) {
    EXPECT_EQ(Luma(inverted[3].get(), x, 60), 255 - Luma(Plain()[3].get(), x, 60)) << x;
  }
  job.ResetJob();
  ASSERT_EQ(Convert("again.nut", {{"vhook", std::string(MARTEN_INVERT_HOOK) + "|x"}}), "");
  EXPECT_EQ(LoadedHookModuleCount(), loaded);
  EXPECT_EQ(Luma(DecodeVideo(dir.File("again.nut"), 1)[0].get(), 0, 60),
            255 - Luma(Plain()[0].get(), 0, 60));
}

TEST_F(HookTest, PreviewBitmapsAtMostEveryHundredMilliseconds) {
  using Clock = std::chrono::steady_clock;
  std::vector<Clock::time_point> at;
  std::vector<int> frames;
  job.SetPreviewFlags(2);
  job.OnPreviewBitmap = [&](TCustomTranscodeJob*, TBitmap24& bitmap, int frame, int64_t) {
    EXPECT_EQ(bitmap.Width(), 160);
    at.push_back(Clock::now());
    frames.push_back(frame);
  };
  job.OnCustomHook = [](TCustomTranscodeJob*, TBitmap24&, int, int64_t, bool&, bool&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // 30 frames: about 0.6 s
  };
  ASSERT_EQ(Convert("previewed.nut"), "");
  ASSERT_GE(at.size(), 4u);
  for (size_t i = 1; i < at.size(); ++i) {
    EXPECT_GT(at[i] - at[i - 1], std::chrono::milliseconds(100));
    EXPECT_GT(frames[i], frames[i - 1]);
  }
  EXPECT_LE(frames[0], 2);  // encoders with frame threads give the first bytes a frame later
}

// A preview window that records what it is asked to show; "closed" by the user at its Nth
// picture.
struct TFakeWindow : TPreviewWindow {
  struct TLog {
    int made = 0;
    int destroyed = 0;
    std::vector<std::string> captions;
    std::vector<std::thread::id> threads;
    int closeAt = 1 << 30;
    std::function<void()> onShow;  // runs inside Show, in the main thread
    std::atomic<int> pictures{0};  // hooked so far
    int picturesAtDestruction = -1;
  };
  explicit TFakeWindow(TLog& log) : log(log) { ++log.made; }
  ~TFakeWindow() override {
    ++log.destroyed;
    log.picturesAtDestruction = log.pictures;
    log.threads.push_back(std::this_thread::get_id());
  }
  bool Show(const TBitmap24& bitmap, const std::string& caption) override {
    EXPECT_EQ(bitmap.Width(), 160);
    log.captions.push_back(caption);
    log.threads.push_back(std::this_thread::get_id());
    if (log.onShow) log.onShow();
    return static_cast<int>(log.captions.size()) < log.closeAt;
  }
  TLog& log;
};

class PreviewWindowTest : public HookTest {
 protected:
  // Runs the job on its worker thread with a fake window, serving main-thread calls meanwhile.
  void RunWithWindow(TFakeWindow::TLog& shown) {
    job.PreviewWindowFactory = [&] { return std::make_unique<TFakeWindow>(shown); };
    job.SetPreviewFlags(1);
    job.OnCustomHook = [&](TCustomTranscodeJob*, TBitmap24&, int, int64_t, bool&, bool&) {
      ++shown.pictures;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    ASSERT_TRUE(job.OpenInput(SmoothClip()));
    job.SetOption("vcodec", "rawvideo");
    ASSERT_EQ(job.OpenOutput(dir.File("window.nut")), 1);
    TConvertThread* worker = job.StartJob(true);
    ASSERT_NE(worker, nullptr);
    worker->Resume();
    ASSERT_TRUE(
        WaitServingMainThread([&] { return job.Terminated(); }, std::chrono::milliseconds(20000)));
    EXPECT_EQ(job.ErrorText(), "");
  }
};

TEST_F(PreviewWindowTest, ShownInTheMainThreadUntilTheUserClosesIt) {
  TFakeWindow::TLog shown;
  shown.closeAt = 3;
  // The flags change in the main thread while a picture is being shown: the worker holds no
  // lock meanwhile.
  shown.onShow = [&] { job.SetPreviewFlags(job.PreviewFlags()); };
  RunWithWindow(shown);
  EXPECT_EQ(shown.made, 1);
  ASSERT_EQ(shown.captions.size(), 3u);  // not shown again once closed
  EXPECT_EQ(shown.captions[0], "00:00:00.000");
  EXPECT_EQ(shown.destroyed, 1);
  for (const std::thread::id& t : shown.threads) EXPECT_EQ(t, std::this_thread::get_id());
  EXPECT_EQ(job.PreviewFlags() & 1, 0);
}

TEST_F(PreviewWindowTest, TurningThePreviewOffClosesTheWindow) {
  TFakeWindow::TLog shown;
  shown.onShow = [&] {
    if (shown.captions.size() == 2) job.SetPreviewFlags(0);
  };
  RunWithWindow(shown);
  EXPECT_EQ(shown.captions.size(), 2u);
  EXPECT_EQ(shown.made, 1);
  EXPECT_EQ(shown.destroyed, 1);
  // Gone at the next picture, not only when the job ends.
  EXPECT_LT(shown.picturesAtDestruction, static_cast<int>(kFrames) - 5);
  EXPECT_EQ(shown.threads.back(), std::this_thread::get_id());
}

TEST_F(HookTest, WithAPreviewBitmapCallbackOnlyTheHostGetsPictures) {
  TFakeWindow::TLog shown;
  int bitmaps = 0;
  job.PreviewWindowFactory = [&] { return std::make_unique<TFakeWindow>(shown); };
  job.OnPreviewBitmap = [&](TCustomTranscodeJob*, TBitmap24&, int, int64_t) { ++bitmaps; };
  job.SetPreviewFlags(3);
  ASSERT_EQ(Convert("host.nut"), "");
  EXPECT_GE(bitmaps, 1);
  EXPECT_EQ(shown.made, 0);
  // Without the callback the window is used.
  job.ResetJob();
  job.OnPreviewBitmap = nullptr;
  job.PreviewWindowFactory = [&] { return std::make_unique<TFakeWindow>(shown); };
  job.SetPreviewFlags(3);
  ASSERT_EQ(Convert("window.nut"), "");
  EXPECT_EQ(shown.made, 1);
}

TEST(SdlPreviewWindowTest, OnTopToolWindowOfThePicturesSizeUntilClosed) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  TBitmap24 bitmap(120, 90);
  bitmap.Fill(0, 0, 255);
  TSdlPreviewWindow window;
  ASSERT_TRUE(window.Show(bitmap, "00:00:01.000")) << SDL_GetError();
  SDL_Window* w = window.Window();
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(w), "00:00:01.000");
  const uint32_t flags = SDL_GetWindowFlags(w);
  EXPECT_TRUE(flags & SDL_WINDOW_ALWAYS_ON_TOP);
  EXPECT_TRUE(flags & SDL_WINDOW_UTILITY);
  int width = 0, height = 0;
  SDL_GetWindowSize(w, &width, &height);
  EXPECT_EQ(width, 120);
  EXPECT_EQ(height, 90);
  ASSERT_TRUE(window.Show(bitmap, "00:00:01.100"));
  EXPECT_STREQ(SDL_GetWindowTitle(w), "00:00:01.100");
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  close.window.windowID = SDL_GetWindowID(w);
  SDL_PushEvent(&close);
  EXPECT_FALSE(window.Show(bitmap, "00:00:01.200"));
  EXPECT_STREQ(SDL_GetWindowTitle(w), "00:00:01.100");
}

}  // namespace
}  // namespace marten::test
