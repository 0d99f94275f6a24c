#include "ConverterTestSupport.h"

#include "base/MainThreadQueue.h"
#include "codec/CodecLoader.h"

namespace marten::test {

std::string ShortVideo(int seconds) {
  return MakeMedia("conv-video-" + std::to_string(seconds) + "s.mkv",
                   "-f lavfi -i testsrc=size=64x48:rate=10:duration=" + std::to_string(seconds) +
                       " -c:v mpeg4 -g 10");
}

std::string VideoWithAudio() {
  return MakeMedia("conv-av.mkv",
                   "-f lavfi -i testsrc=size=64x48:rate=10:duration=1 "
                   "-f lavfi -i sine=duration=1:sample_rate=44100 -c:v mpeg4 -c:a mp2");
}

TOutputOptions CopyToMatroska() {
  TOutputOptions o;
  o.VideoCodec = "copy";
  o.AudioCodec = "copy";
  return o;
}

TInputOptions ReadAtNativeRate() {
  TInputOptions in;
  in.ExtOptions = "re=1";
  return in;
}

std::vector<TEventLog::TProgress> TEventLog::Progress() const {
  std::lock_guard lock(mutex);
  return progress;
}

std::vector<TEventLog::TTerminate> TEventLog::Terminate() const {
  std::lock_guard lock(mutex);
  return terminate;
}

bool TEventLog::BatchEnded() const {
  std::lock_guard lock(mutex);
  return !terminate.empty() && terminate.back().info.TaskIndex == -1;
}

bool TEventLog::SawProgressOf(int task) const {
  std::lock_guard lock(mutex);
  for (const auto& p : progress) {
    if (p.info.TaskIndex == task) return true;
  }
  return false;
}

void ConverterTest::SetUp() {
  RegisterMainThread();
  conv = std::make_unique<TTestConverter>();
  ASSERT_TRUE(conv->LoadLibraries(dir.Path())) << conv->LastError();
  conv->SetOnProgress([this](TCustomMediaConverter*, PProgressInfo info) {
    std::lock_guard lock(events.mutex);
    events.progress.push_back(
        {*info, std::this_thread::get_id(), std::chrono::steady_clock::now()});
  });
  conv->SetOnTerminate([this](TCustomMediaConverter*, const TTerminateInfo& info) {
    std::lock_guard lock(events.mutex);
    events.terminate.push_back({info, std::this_thread::get_id()});
  });
}

void ConverterTest::TearDown() {
  if (conv) conv->Stop(true);
  conv.reset();
}

bool ConverterTest::WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  return WaitServingMainThread(done, std::chrono::milliseconds(timeoutMs));
}

int ConverterTest::AddCopyTask(const std::string& input, const std::string& name,
                               const TInputOptions* in) {
  const int task = conv->AddTask(input, in);
  EXPECT_GE(task, 0) << conv->LastError();
  const TOutputOptions out = CopyToMatroska();
  EXPECT_TRUE(conv->SetOutputFile(task, dir.File(name + ".mkv"), &out)) << conv->LastError();
  return task;
}

}  // namespace marten::test
