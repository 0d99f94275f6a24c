#include "base/WorkerThread.h"

#include "base/MainThreadQueue.h"

namespace marten {

TWorkerThread::~TWorkerThread() {
  if (IsCurrent())
    thread_.detach();
  else
    Join();
}

void TWorkerThread::Start(std::function<void()> body) {
  Join();
  finished_ = std::make_shared<TManualResetEvent>();
  thread_ = std::thread([finished = finished_, body = std::move(body)] {
    body();
    finished->Set();
  });
}

void TWorkerThread::Join() {
  if (!thread_.joinable() || IsCurrent()) return;
  if (IsMainThread()) {
    const TManualResetEvent& finished = *finished_;
    WaitServingMainThread([&finished] { return finished.IsSet(); }, std::chrono::milliseconds(-1));
  }
  thread_.join();
}

}  // namespace marten
