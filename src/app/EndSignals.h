// What a desktop sends to end a program (SIGTERM at logout, SIGHUP when its terminal goes),
// brought to the GUI thread: the handler only writes the signal's number into a pipe, whose
// reading end a socket notifier watches in the GUI thread. One at a time; the default handlers
// come back when it goes.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace marten {

class TEndSignals : public QObject {
  Q_OBJECT

 public:
  explicit TEndSignals(QObject* parent = nullptr);
  ~TEndSignals() override;

 signals:
  // GUI thread.
  void endAsked(int signalNumber);

 private:
  void Read();

  int fds_[2] = {-1, -1};  // [0] read by the GUI thread, [1] written by the handler
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace marten
