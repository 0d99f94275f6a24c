// The hook and preview events of the component from real conversions.
#include <gtest/gtest.h>

#include "ConverterTestSupport.h"

namespace marten::test {
namespace {

using Clock = std::chrono::steady_clock;

// The payload of every video packet of a file, one after another.
std::string VideoPayload(const std::string& path) {
  std::string data;
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return data;
  AVFormatInputPtr ic(raw);
  AVPacketPtr pkt = MakePacket();
  while (av_read_frame(ic.get(), pkt.get()) >= 0) {
    if (ic->streams[pkt->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      data.append(reinterpret_cast<const char*>(pkt->data), pkt->size);
    }
    av_packet_unref(pkt.get());
  }
  return data;
}

class ConverterPicturesTest : public ConverterTest {
 protected:
  // A task decoding a 2-second clip (20 pictures) into raw pictures.
  int AddRawTask(const std::string& name, bool hook, const TInputOptions* in = nullptr) {
    const int task = conv->AddTask(ShortVideo(2), in);
    EXPECT_GE(task, 0) << conv->LastError();
    TOutputOptions out;
    out.VideoCodec = "rawvideo";
    out.VideoHook = hook;
    EXPECT_TRUE(conv->SetOutputFile(task, dir.File(name), &out)) << conv->LastError();
    return task;
  }
};

TEST_F(ConverterPicturesTest, StopHookEndsTheCallsAndUpdateFalseKeepsThePicture) {
  AddRawTask("plain.nut", false);
  AddRawTask("hooked.nut", true);
  int calls = 0;
  conv->SetOnCustomHook([&](TCustomMediaConverter*, PHookInfo info) {
    ++calls;
    EXPECT_EQ(info->TaskIndex, 1);
    info->Bitmap->Fill(255, 255, 255);
    info->Update = false;
    info->StopHook = calls == 3;
  });
  conv->StartTask(0);
  ASSERT_TRUE(events.BatchEnded());
  for (const auto& e : events.Terminate()) EXPECT_FALSE(e.info.Failed) << e.info.ErrorMessage;
  EXPECT_EQ(calls, 3);
  const std::string plain = VideoPayload(dir.File("plain.nut"));
  EXPECT_EQ(plain.size(), 20u * 64 * 48 * 3 / 2);
  EXPECT_EQ(VideoPayload(dir.File("hooked.nut")), plain);
}

TEST_F(ConverterPicturesTest, PreviewBitmapsFromARunAtMostEveryHundredMilliseconds) {
  const TInputOptions realTime = ReadAtNativeRate();
  AddRawTask("previewed.nut", false, &realTime);
  std::vector<Clock::time_point> at;
  std::vector<int> frames;
  const std::thread::id mainThread = std::this_thread::get_id();
  conv->SetPreviewBitmap(true);
  conv->SetOnPreviewBitmap([&](TCustomMediaConverter*, const TPreviewInfo& info) {
    EXPECT_EQ(std::this_thread::get_id(), mainThread);
    EXPECT_EQ(info.Bitmap->Width(), 64);
    at.push_back(Clock::now());
    frames.push_back(info.FrameNumber);
  });
  conv->StartTask(1);
  ASSERT_TRUE(WaitUntil([&] { return events.BatchEnded(); }));
  ASSERT_GE(at.size(), 5u);  // two seconds of pictures
  for (size_t i = 1; i < at.size(); ++i) {
    // The job offers a picture at most every 100 ms; the hand-over to this thread may shift one
    // by a few milliseconds.
    EXPECT_GE(at[i] - at[i - 1], std::chrono::milliseconds(90)) << i;
    EXPECT_GT(frames[i], frames[i - 1]);
  }
}

// A main thread that does not serve for a while finds at most two pictures waiting, not one
// copy of the frame per 100 ms; the pictures come again once it serves.
TEST_F(ConverterPicturesTest, PicturesWaitingForABusyMainThreadAreBounded) {
  const TInputOptions realTime = ReadAtNativeRate();
  AddRawTask("busy-main.nut", false, &realTime);
  int delivered = 0;
  conv->SetPreviewBitmap(true);
  conv->SetOnPreviewBitmap([&](TCustomMediaConverter*, const TPreviewInfo&) { ++delivered; });
  conv->StartTask(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // about twelve pictures made
  ProcessPendingMainThreadCalls();
  EXPECT_GE(delivered, 1);
  EXPECT_LE(delivered, 2);
  const int afterBlock = delivered;
  ASSERT_TRUE(WaitUntil([&] { return events.BatchEnded(); }));
  EXPECT_GT(delivered, afterBlock);
}

// Preview on and no preview-bitmap handler: the tasks show their pictures in the window the host
// provides.
TEST_F(ConverterPicturesTest, PreviewWindowComesFromTheHost) {
  struct TRecordingWindow : TPreviewWindow {
    explicit TRecordingWindow(std::vector<std::string>& captions) : captions(captions) {}
    bool Show(const TBitmap24& bitmap, const std::string& caption) override {
      EXPECT_EQ(bitmap.Width(), 64);
      captions.push_back(caption);
      return true;
    }
    std::vector<std::string>& captions;
  };
  std::vector<std::string> captions;  // written in the main thread only
  int windows = 0;
  conv->SetPreview(true);
  conv->SetPreviewWindowFactory([&] {
    ++windows;
    return std::make_unique<TRecordingWindow>(captions);
  });
  AddRawTask("windowed.nut", false);
  conv->StartTask(1);
  ASSERT_TRUE(WaitUntil([&] { return events.BatchEnded(); }));
  EXPECT_EQ(windows, 1);
  ASSERT_FALSE(captions.empty());
  EXPECT_EQ(captions.front(), "00:00:00.000");
}

}  // namespace
}  // namespace marten::test
