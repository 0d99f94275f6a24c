#include "engine/ConvertThread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace marten {

int NiceOfPriority(TThreadPriority priority) {
  switch (priority) {
    case tpLowest:
      return 10;
    case tpLower:
      return 5;
    default:
      return 0;
  }
}

void ApplyThreadPriority(TThreadPriority priority) {
  if (priority == tpIdle) {
    sched_param param{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
    return;
  }
  // On Linux the nice value of a thread id applies to that thread alone.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), NiceOfPriority(priority));
}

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
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return set_; });
}

TConvertThread::TConvertThread(std::function<void()> body, TThreadPriority priority)
    : gate_(std::make_shared<TGate>()), priority_(priority) {
  thread_ = std::thread([gate = gate_, body = std::move(body), priority] {
    {
      std::unique_lock lock(gate->mutex);
      gate->changed.wait(lock, [&] { return gate->resumed || gate->cancelled; });
      if (gate->cancelled) return;
    }
    ApplyThreadPriority(priority);
    body();
  });
}

TConvertThread::~TConvertThread() {
  {
    std::lock_guard lock(gate_->mutex);
    if (!gate_->resumed) gate_->cancelled = true;
  }
  gate_->changed.notify_all();
  if (std::this_thread::get_id() == thread_.get_id())
    thread_.detach();
  else
    thread_.join();
}

void TConvertThread::Resume() {
  {
    std::lock_guard lock(gate_->mutex);
    gate_->resumed = true;
  }
  gate_->changed.notify_all();
}

bool TConvertThread::Resumed() const {
  std::lock_guard lock(gate_->mutex);
  return gate_->resumed;
}

}  // namespace marten
