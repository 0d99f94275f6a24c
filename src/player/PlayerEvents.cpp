#include "player/PlayerEvents.h"

namespace marten {

void TReportRing::Post(const TReport& report) {
  std::lock_guard lock(mutex_);
  const int newest = (write_ + kSlots - 1) % kSlots;
  if (read_ == write_ || slots_[newest].Kind != report.Kind) {
    write_ = (write_ + 1) % kSlots;
    if (write_ == read_) read_ = (read_ + 1) % kSlots;
  }
  slots_[(write_ + kSlots - 1) % kSlots] = report;
  notEmpty_.notify_all();
}

bool TReportRing::Take(TReport& report) {
  std::lock_guard lock(mutex_);
  if (read_ == write_) return false;
  report = slots_[read_];
  read_ = (read_ + 1) % kSlots;
  return true;
}

void TReportRing::WaitNotEmpty(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  notEmpty_.wait_for(lock, timeout, [this] { return read_ != write_; });
}

int TReportRing::Pending() const {
  std::lock_guard lock(mutex_);
  return (write_ - read_ + kSlots) % kSlots;
}

void TEngineEventQueue::Post(const TEngineEvent& event) {
  std::lock_guard lock(mutex_);
  events_.push_back(event);
  cond_.notify_one();
}

bool TEngineEventQueue::Wait(TEngineEvent& event, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (!cond_.wait_for(lock, timeout, [this] { return !events_.empty(); })) return false;
  event = events_.front();
  events_.pop_front();
  return true;
}

void TEngineEventQueue::Clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

}  // namespace marten
