#include "engine/ConvertThread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include "codec/SdlOwners.h"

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
  // On Linux the nice value of a thread id applies to that thread alone. The step is relative,
  // so a worker stays below the program's own priority when the program itself was niced.
  const int base = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()),
              std::min(19, base + NiceOfPriority(priority)));
}

TConvertThread::TConvertThread(std::function<void()> body, TThreadPriority priority)
    : gate_(std::make_shared<TGate>()), priority_(priority) {
  thread_.Start([gate = gate_, body = std::move(body), priority] {
    {
      std::unique_lock lock(gate->mutex);
      gate->changed.wait(lock, [&] { return gate->resumed || gate->cancelled; });
      if (gate->cancelled) return;
    }
    TSdlThreadCleanup sdl;  // the job's own preview window is an SDL window
    ApplyThreadPriority(priority);
    body();
  });
}

// The thread member joins afterwards, or is let go when this runs in the thread itself.
TConvertThread::~TConvertThread() {
  {
    std::lock_guard lock(gate_->mutex);
    if (!gate_->resumed) gate_->cancelled = true;
  }
  gate_->changed.notify_all();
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
