// The player's two event queues: the coalescing ring that carries position and state reports to
// the event-delivery thread, and the queue of engine events that the event loop handles.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "player/PlayerTypes.h"

namespace marten {

enum class TReportKind { None, Position, State, Finish };

struct TReport {
  TReportKind Kind = TReportKind::None;
  TPlayState State = psPlay;
  int64_t Position = 0;
};

// Ten slots; a report replaces a pending one of the same kind at the newest end, and when the
// ring is full the oldest pending report is dropped. At most nine are pending.
class TReportRing {
 public:
  static constexpr int kSlots = 10;

  void Post(const TReport& report);
  // False when nothing is pending.
  bool Take(TReport& report);
  // Waits until something is pending or the timeout passes.
  void WaitNotEmpty(std::chrono::milliseconds timeout);
  int Pending() const;

 private:
  mutable std::mutex mutex_;  // guards everything below
  std::condition_variable notEmpty_;
  std::array<TReport, kSlots> slots_{};
  int read_ = 0;
  int write_ = 0;
};

enum class TEngineEventKind {
  AllocatePicture,
  Refresh,
  Quit,
  DisplayResized,
  Exposed,
  DisplayChanged
};

struct TEngineEvent {
  TEngineEventKind Kind = TEngineEventKind::Refresh;
  int Width = 0;
  int Height = 0;
};

class TEngineEventQueue {
 public:
  void Post(const TEngineEvent& event);
  // False when no event arrived within the timeout.
  bool Wait(TEngineEvent& event, std::chrono::milliseconds timeout);
  void Clear();

 private:
  std::mutex mutex_;  // guards events_
  std::condition_variable cond_;
  std::deque<TEngineEvent> events_;
};

}  // namespace marten
