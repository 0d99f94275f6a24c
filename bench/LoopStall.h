// How long the GUI thread's event loop could not turn: a 10 ms timer whose longest gap between
// two ticks (or from the last tick to the end) is the longest stall. GUI thread only.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

namespace marten {

class TLoopStallMeter {
 public:
  TLoopStallMeter() {
    ticker_.setInterval(10);
    QObject::connect(&ticker_, &QTimer::timeout, [this] {
      const qint64 now = clock_.elapsed();
      longestGapMs_ = std::max(longestGapMs_, now - lastTickMs_);
      lastTickMs_ = now;
    });
  }

  void Start() {
    clock_.start();
    ticker_.start();
  }
  // The time since Start; the gap up to now counts as a stall too.
  qint64 Stop() {
    ticker_.stop();
    const qint64 totalMs = clock_.elapsed();
    longestGapMs_ = std::max(longestGapMs_, totalMs - lastTickMs_);
    return totalMs;
  }
  qint64 LongestGapMs() const { return longestGapMs_; }

 private:
  QElapsedTimer clock_;
  QTimer ticker_;
  qint64 lastTickMs_ = 0;
  qint64 longestGapMs_ = 0;
};

}  // namespace marten
