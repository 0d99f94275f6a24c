#include "app/MainThreadPump.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "base/MainThreadQueue.h"

namespace marten {

TMainThreadPump::TMainThreadPump() {
  RegisterMainThread();
  // Runs on the queuing thread; the application object outlives the pump.
  QCoreApplication* app = QCoreApplication::instance();
  SetMainThreadWakeup([app] {
    QMetaObject::invokeMethod(
        app, [] { ProcessPendingMainThreadCalls(); }, Qt::QueuedConnection);
  });
  // Calls queued before the wake-up existed.
  QMetaObject::invokeMethod(
      app, [] { ProcessPendingMainThreadCalls(); }, Qt::QueuedConnection);
}

TMainThreadPump::~TMainThreadPump() {
  SetMainThreadWakeup(nullptr);
}

}  // namespace marten
