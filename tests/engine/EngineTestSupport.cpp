#include "EngineTestSupport.h"

namespace marten::test {

TLogCapture::TLogCapture() {
  TCodecLogger& sink = TCodecLogger::Instance();
  sink.SetTriggerEventInMainThread(false);
  sink.SetLogLevel(llDebug);
  sink.SetOnLog([this](const void*, uint32_t, TLogLevel level, const std::string& text) {
    std::lock_guard lock(mutex_);
    lines_.push_back({level, text});
  });
}

TLogCapture::~TLogCapture() {
  TCodecLogger& sink = TCodecLogger::Instance();
  sink.SetOnLog(nullptr);
  sink.SetTriggerEventInMainThread(true);
  sink.SetLogLevel(llInfo);
}

std::vector<std::string> TLogCapture::Lines() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const TLine& l : lines_) out.push_back(l.text);
  return out;
}

std::vector<std::string> TLogCapture::Lines(TLogLevel level) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const TLine& l : lines_) {
    if (l.level == level) out.push_back(l.text);
  }
  return out;
}

bool TLogCapture::Contains(const std::string& text) const {
  return Count(text) > 0;
}

bool TLogCapture::Contains(TLogLevel level, const std::string& text) const {
  for (const std::string& l : Lines(level)) {
    if (l.find(text) != std::string::npos) return true;
  }
  return false;
}

int TLogCapture::Count(const std::string& text) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const TLine& l : lines_) n += l.text.find(text) != std::string::npos;
  return n;
}

void TLogCapture::Clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

void JobTest::SetUp() {
  RegisterMainThread();
  ASSERT_TRUE(CodecLoader::LoadSet(EngineLibraries()));
  job.ResetJob();
  TCodecLogger::Instance().SetLogLevel(llDebug);
}

void JobTest::TearDown() {
  TCodecLogger::Instance().SetLogLevel(llInfo);
}

std::string JobTest::Refusal(const std::string& name, const std::string& value) {
  try {
    job.SetOption(name, value);
  } catch (const EngineException& e) {
    return e.what();
  }
  return "";
}

}  // namespace marten::test
