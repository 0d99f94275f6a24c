#include "base/ManualResetEvent.h"

#include "base/MainThreadQueue.h"

namespace marten {

void TManualResetEvent::Set() {
  {
    std::lock_guard lock(mutex_);
    set_ = true;
  }
  changed_.notify_all();
}

void TManualResetEvent::Reset() {
  std::lock_guard lock(mutex_);
  set_ = false;
}

bool TManualResetEvent::IsSet() const {
  std::lock_guard lock(mutex_);
  return set_;
}

bool TManualResetEvent::Wait(std::chrono::milliseconds timeout) const {
  if (IsMainThread()) return WaitServingMainThread([this] { return IsSet(); }, timeout);
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return set_; });
}

}  // namespace marten
