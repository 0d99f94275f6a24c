#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/MainThreadQueue.h"
#include "codec/CodecLoader.h"
#include "codec/CodecLogger.h"
#include "codec/CodecUtils.h"
#include "codec/FFmpeg.h"

namespace marten {
namespace {

using namespace std::chrono_literals;

struct Line {
  const void* sender;
  uint32_t thread;
  TLogLevel level;
  std::string text;
  std::string origin;
};

// Collects the sink's lines; restores the sink's settings afterwards.
class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterMainThread();
    ASSERT_TRUE(CodecLoader::LoadSet(EngineLibraries()));
    sink().SetTriggerEventInMainThread(false);
    sink().SetLogLevel(llInfo);
    sink().SetOnLog(
        [this](const void* sender, uint32_t thread, TLogLevel level, const std::string& text) {
          std::lock_guard lock(mutex);
          lines.push_back({sender, thread, level, text, TCodecLogger::LineOrigin()});
        });
  }
  void TearDown() override {
    sink().SetOnLog(nullptr);
    sink().SetTriggerEventInMainThread(true);
    sink().SetLogLevel(llInfo);
  }
  static TCodecLogger& sink() { return TCodecLogger::Instance(); }
  std::vector<std::string> texts() {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    for (const Line& l : lines) out.push_back(l.text);
    return out;
  }

  std::mutex mutex;
  std::vector<Line> lines;
};

struct FakeLibraryObject {
  const AVClass* cls;
};
AVClass MakeFakeClass() {
  AVClass c{};
  c.class_name = "FakeObj";
  c.item_name = av_default_item_name;
  c.version = LIBAVUTIL_VERSION_INT;
  return c;
}
const AVClass kFakeClass = MakeFakeClass();

TEST(LogLevelMapping, BothWays) {
  const struct {
    TLogLevel level;
    int library;
  } table[] = {{llQuiet, -8},   {llPanic, 0}, {llFatal, 8},    {llError, 16},
               {llWarning, 24}, {llInfo, 32}, {llVerbose, 40}, {llDebug, 48}};
  for (const auto& row : table) {
    EXPECT_EQ(LibraryLogLevel(row.level), row.library);
    EXPECT_EQ(LogLevelFromLibrary(row.library), row.level);
  }
  // In-between levels map to the next lower named one; the ends saturate.
  EXPECT_EQ(LogLevelFromLibrary(20), llError);
  EXPECT_EQ(LogLevelFromLibrary(-9), llQuiet);
  EXPECT_EQ(LogLevelFromLibrary(56), llDebug);
  EXPECT_EQ(LogLevelFromLibrary(-4), llPanic);  // truncation toward zero
}

TEST(LogLevelMapping, TextForms) {
  EXPECT_EQ(ParseLogLevel("Warning"), llWarning);
  EXPECT_EQ(ParseLogLevel("QUIET"), llQuiet);
  EXPECT_EQ(ParseLogLevel("20"), llError);
  EXPECT_EQ(ParseLogLevel("48"), llDebug);
  EXPECT_EQ(ParseLogLevel("-8"), llQuiet);
  for (const char* bad : {"", "loud", "12x", "99", "-9"}) {
    EXPECT_THROW(ParseLogLevel(bad), std::invalid_argument) << bad;
  }
}

TEST_F(LoggerTest, OnlyOneInstance) {
  sink();  // exists
  try {
    TCodecLogger second;
    FAIL() << "a second sink was created";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Allow creating only one instance of TCodecLogger.");
  }
}

TEST_F(LoggerTest, LoglevelTextSetsTheLibraryLevel) {
  sink().SetLogLevelText("Warning");
  EXPECT_EQ(sink().LogLevel(), llWarning);
  EXPECT_EQ(av_log_get_level(), 24);
  sink().SetLogLevelText("20");
  EXPECT_EQ(sink().LogLevel(), llError);
  EXPECT_EQ(TCodecLogger::CurrentLibraryLevel(), 16);
}

TEST_F(LoggerTest, ComponentLinesPassByLevelAndVerboseRule) {
  sink().SetLogLevel(llError);
  const int me = 0;
  sink().Log(&me, llInfo, "dropped");
  sink().Log(&me, llVerbose, "verbose passes");
  sink().Log(&me, llError, "error passes");
  sink().Log(&me, llDebug, "debug dropped");
  EXPECT_EQ(texts(), (std::vector<std::string>{"verbose passes", "error passes"}));
  EXPECT_EQ(lines[0].sender, &me);
  EXPECT_EQ(lines[0].level, llVerbose);
  EXPECT_EQ(lines[0].thread, CurrentThreadId());

  sink().SetLogLevel(llQuiet);
  sink().Log(&me, llVerbose, "quiet drops verbose too");
  EXPECT_EQ(texts().size(), 2u);
}

TEST_F(LoggerTest, LibraryLinesAreAssembledAndPrefixed) {
  FakeLibraryObject obj{&kFakeClass};
  av_log(&obj, AV_LOG_WARNING, "held ");
  EXPECT_TRUE(texts().empty());  // no line feed yet
  av_log(&obj, AV_LOG_WARNING, "until %s\nsecond", "now");
  av_log(nullptr, AV_LOG_ERROR, " line\n");
  char expectedPrefix[64];
  snprintf(expectedPrefix, sizeof expectedPrefix, "[FakeObj @ %p]", static_cast<void*>(&obj));
  ASSERT_EQ(texts().size(), 2u);
  EXPECT_EQ(texts()[0], std::string(expectedPrefix) + "held until now");
  // The prefix goes first only when the pending text was empty.
  EXPECT_EQ(texts()[1], "second line");
  EXPECT_EQ(lines[0].level, llWarning);
  EXPECT_EQ(lines[1].level, llError);
  EXPECT_EQ(lines[0].sender, &sink());
}

TEST_F(LoggerTest, LibraryLevelFilters) {
  sink().SetLogLevel(llWarning);
  av_log(nullptr, AV_LOG_INFO, "info dropped\n");
  av_log(nullptr, AV_LOG_WARNING, "warning kept\n");
  EXPECT_EQ(texts(), std::vector<std::string>{"warning kept"});
}

TEST_F(LoggerTest, LongMessagesAreCut) {
  const std::string longText(5000, 'x');
  av_log(nullptr, AV_LOG_ERROR, "%s", longText.c_str());
  av_log(nullptr, AV_LOG_ERROR, "\n");
  ASSERT_EQ(texts().size(), 1u);
  EXPECT_EQ(texts()[0].size(), 2047u);
}

TEST_F(LoggerTest, PartialLinesOfTwoThreadsDoNotMix) {
  std::mutex turnMutex;
  std::condition_variable turnChanged;
  int turn = 0;  // the threads alternate: A part 1, B part 1, A part 2, B part 2
  auto takeTurn = [&](int mine, const char* text) {
    std::unique_lock lock(turnMutex);
    turnChanged.wait(lock, [&] { return turn == mine; });
    av_log(nullptr, AV_LOG_ERROR, "%s", text);
    ++turn;
    turnChanged.notify_all();
  };
  std::thread a([&] {
    takeTurn(0, "alpha ");
    takeTurn(2, "one\n");
  });
  std::thread b([&] {
    takeTurn(1, "beta ");
    takeTurn(3, "two\n");
  });
  a.join();
  b.join();
  EXPECT_EQ(texts(), (std::vector<std::string>{"alpha one", "beta two"}));
  EXPECT_NE(lines[0].thread, lines[1].thread);
}

// The logging thread posts its lines and goes on; they arrive in the main thread in order.
TEST_F(LoggerTest, DeliveryInTheMainThread) {
  sink().SetTriggerEventInMainThread(true);
  std::vector<std::thread::id> deliveredOn;  // main thread only
  sink().SetOnLog([&](const void*, uint32_t, TLogLevel, const std::string& text) {
    deliveredOn.push_back(std::this_thread::get_id());
    std::lock_guard lock(mutex);
    lines.push_back({nullptr, 0, llError, text, TCodecLogger::LineOrigin()});
  });
  std::thread worker([&] {
    sink().Log(nullptr, llError, "first from the worker");
    sink().Log(nullptr, llError, "second from the worker");
  });
  worker.join();  // without the main thread serving anything
  EXPECT_TRUE(texts().empty());
  EXPECT_TRUE(WaitServingMainThread([&] { return deliveredOn.size() == 2; }, 5000ms));
  EXPECT_EQ(texts(), (std::vector<std::string>{"first from the worker", "second from the worker"}));
  for (const std::thread::id& id : deliveredOn) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(LoggerTest, LinesPostedBeforeTheHandlerGoesAreDropped) {
  sink().SetTriggerEventInMainThread(true);
  std::thread worker([&] { sink().Log(nullptr, llError, "late"); });
  worker.join();
  sink().SetOnLog(nullptr);
  ProcessPendingMainThreadCalls();
  EXPECT_TRUE(texts().empty()) << "the handler is the one set when the line arrives";
}

TEST_F(LoggerTest, LinesCarryTheOriginOfTheirThread) {
  FakeLibraryObject object{&kFakeClass};
  std::thread worker([&] {
    TLogOrigin task("task 1 clip.avi");
    sink().Log(nullptr, llError, "component line");
    av_log(&object, AV_LOG_ERROR, "library line\n");
    {
      TLogOrigin inner("probe clip.avi");
      sink().Log(nullptr, llError, "inner line");
    }
    sink().Log(nullptr, llError, "outer again");
  });
  worker.join();
  sink().Log(nullptr, llError, "nobody named");
  std::vector<std::string> origins;
  for (const Line& l : lines) origins.push_back(l.origin);
  EXPECT_EQ(origins, (std::vector<std::string>{"task 1 clip.avi", "task 1 clip.avi",
                                               "probe clip.avi", "task 1 clip.avi", ""}));
  EXPECT_TRUE(TCodecLogger::LineOrigin().empty()) << "only inside a handler";
  EXPECT_TRUE(TLogOrigin::Current().empty());
}

TEST_F(LoggerTest, TheOriginGoesWithALineDeliveredInTheMainThread) {
  sink().SetTriggerEventInMainThread(true);
  std::thread worker([&] {
    TLogOrigin task("task 3 talk.mkv");
    sink().Log(nullptr, llError, "from the worker");
  });
  worker.join();
  EXPECT_TRUE(WaitServingMainThread([&] { return !texts().empty(); }, 5000ms));
  std::lock_guard lock(mutex);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].origin, "task 3 talk.mkv");
}

TEST(StderrLogLine, ShowsTheOriginWhenThereIsOne) {
  EXPECT_EQ(StderrLogLine(42, "task 0 a.avi", "Stream mapping:"),
            "[42] task 0 a.avi: Stream mapping:");
  EXPECT_EQ(StderrLogLine(42, "", "Stream mapping:"), "[42] Stream mapping:");
}

}  // namespace
}  // namespace marten
