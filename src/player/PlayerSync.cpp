#include "player/PlayerSync.h"

#include "codec/MainThreadQueue.h"

namespace marten {

void TManualEvent::Set() {
  std::lock_guard lock(mutex_);
  set_ = true;
  cond_.notify_all();
}

void TManualEvent::Reset() {
  std::lock_guard lock(mutex_);
  set_ = false;
}

bool TManualEvent::IsSet() const {
  std::lock_guard lock(mutex_);
  return set_;
}

bool TManualEvent::Wait(std::chrono::milliseconds timeout) const {
  if (IsMainThread()) return WaitServingMainThread([this] { return IsSet(); }, timeout);
  std::unique_lock lock(mutex_);
  return cond_.wait_for(lock, timeout, [this] { return set_; });
}

TWorkerThread::~TWorkerThread() {
  Join();
}

void TWorkerThread::Start(std::function<void()> body) {
  Join();
  finished_ = false;
  thread_ = std::thread([this, body = std::move(body)] {
    body();
    finished_ = true;
  });
}

void TWorkerThread::Join() {
  if (!thread_.joinable() || IsCurrent()) return;
  if (IsMainThread()) {
    WaitServingMainThread([this] { return finished_.load(); }, std::chrono::milliseconds(-1));
  }
  thread_.join();
}

}  // namespace marten
