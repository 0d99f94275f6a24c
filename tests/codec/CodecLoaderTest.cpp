#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/MainThreadQueue.h"
#include "codec/CodecLoader.h"

namespace marten {
namespace {

using namespace std::chrono_literals;

class CodecLoaderTest : public ::testing::Test {
 protected:
  void TearDown() override {
    CodecLoader::SetLibraryCheck(nullptr);
    CodecLoader::SetLibraryFolder("");
  }
};

TEST_F(CodecLoaderTest, InstalledLibrariesLoadAndLoadingTwiceIsHarmless) {
  EXPECT_TRUE(CodecLoader::LoadSet(EngineLibraries()));
  EXPECT_TRUE(CodecLoader::Loaded(EngineLibraries()));
  EXPECT_TRUE(CodecLoader::LoadSet(EngineLibraries()));
  EXPECT_TRUE(CodecLoader::LoadSet(PlayerLibraries()));
  EXPECT_TRUE(CodecLoader::Loaded(ProbeLibraries()));
}

TEST_F(CodecLoaderTest, MissingLibraryRefusesTheWholeSet) {
  CodecLoader::UnloadSet(EngineLibraries());
  CodecLoader::SetLibraryFolder("/opt/LibAV");
  CodecLoader::SetLibraryCheck([](TCodecLibrary lib) -> std::string {
    return lib == clAVFormat ? "cannot open shared object file" : "";
  });
  EXPECT_FALSE(CodecLoader::LoadSet(EngineLibraries()));
  EXPECT_EQ(CodecLoader::LastErrorText(),
            "Load library /opt/LibAV/libavformat.so.59 error: cannot open shared object file");
  EXPECT_FALSE(CodecLoader::Loaded({clAVCodec}));  // loaded before the failure, then unloaded
  EXPECT_FALSE(CodecLoader::Loaded(ProbeLibraries()));

  CodecLoader::SetLibraryCheck(nullptr);
  EXPECT_TRUE(CodecLoader::LoadSet(EngineLibraries()));
}

TEST_F(CodecLoaderTest, LockHolderWaitingForTheMainThreadDoesNotDeadlock) {
  RegisterMainThread();
  std::atomic<bool> holding{false}, released{false};
  std::thread worker([&] {
    std::lock_guard lock(CodecLock());
    holding = true;
    InvokeInMainThread([] {});  // needs the main thread while holding the lock
    released = true;
  });
  while (!holding) std::this_thread::sleep_for(1ms);
  {
    TCodecLockGuard guard;  // serves the worker's call while it waits
  }
  worker.join();
  EXPECT_TRUE(released);
}

}  // namespace
}  // namespace marten
