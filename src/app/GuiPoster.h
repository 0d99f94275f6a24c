// A way into the GUI thread that is safe against its receiver going away: core handlers capture
// a copy, the receiver closes it when it is destroyed, and posts after that are dropped. A post
// never races with the receiver's destruction; posts still queued die with the receiver.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <memory>
#include <mutex>
#include <utility>

namespace marten {

class TGuiPoster {
 public:
  explicit TGuiPoster(QObject* receiver) : state_(std::make_shared<TState>()) {
    state_->receiver = receiver;
  }

  // Receiver's thread, before it goes: later posts are dropped.
  void Close() const {
    std::lock_guard lock(state_->mutex);
    state_->receiver = nullptr;
  }

  // Any thread: runs fn on the receiver's thread, at once when called there, else queued.
  template <typename Fn>
  void Run(Fn&& fn) const {
    QObject* receiver;
    {
      std::lock_guard lock(state_->mutex);
      receiver = state_->receiver;
      if (receiver && QThread::currentThread() != receiver->thread()) {
        QMetaObject::invokeMethod(receiver, std::forward<Fn>(fn), Qt::QueuedConnection);
        return;
      }
    }
    // The receiver's own thread cannot be destroying it meanwhile.
    if (receiver) fn();
  }

 private:
  struct TState {
    std::mutex mutex;  // guards receiver
    QObject* receiver = nullptr;
  };
  std::shared_ptr<TState> state_;
};

}  // namespace marten
