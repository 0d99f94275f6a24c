#include "player/PlayerSync.h"

#include "codec/MainThreadQueue.h"

namespace marten {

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
