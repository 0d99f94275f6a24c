#include "base/BandHelper.h"

#include <cstdint>
#include <system_error>

namespace marten {

TBandHelper::TBandHelper() : thread_([this] { Loop(); }) {}

TBandHelper::~TBandHelper() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void TBandHelper::Start(std::function<void()> band) {
  {
    std::lock_guard lock(mutex_);
    band_ = std::move(band);
  }
  wake_.notify_all();
}

void TBandHelper::Wait() {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return !band_; });
}

void TBandHelper::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return quit_ || band_; });
    if (!band_) return;
    lock.unlock();
    band_();  // the owner waits meanwhile and leaves band_ alone
    lock.lock();
    band_ = nullptr;
    done_.notify_all();
  }
}

std::unique_ptr<TBandHelper> MakeBandHelper() {
  try {
    return std::make_unique<TBandHelper>();
  } catch (const std::system_error&) {
    return nullptr;
  }
}

void RunInTwoBands(TBandHelper* helper, int split, int height,
                   const std::function<void(int first, int end)>& band) {
  if (!helper || split <= 0 || split >= height) {
    band(0, height);
    return;
  }
  helper->Start([&band, split, height] { band(split, height); });
  try {
    band(0, split);
  } catch (...) {
    helper->Wait();  // its band uses what unwinding frees
    throw;
  }
  helper->Wait();
}

int BandSplitRow(int width, int height) {
  // Smaller pictures are not worth the hand-over.
  constexpr int kMinPixels = 320 * 240;
  if (width <= 0 || height < 4 || width * static_cast<int64_t>(height) < kMinPixels) return 0;
  return (height / 2) & ~1;
}

}  // namespace marten
