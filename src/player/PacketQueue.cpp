/*
 * Hands packets from one producer to one consumer in order, with Get blocking on a condition
 * variable until an entry arrives or the queue is aborted. Bytes() counts each entry's payload
 * plus kPacketOverheadBytes, and flush markers and empty packets count too. A flush marker raises
 * the serial and carries the new value; every packet put afterwards carries that same value.
 */
#include "player/PacketQueue.h"

namespace marten {

void TPacketQueue::Put(const AVPacket& packet) {
  AVPacketPtr copy = MakePacket();
  // When allocation or referencing fails, the packet is dropped without notice and nothing is
  // counted.
  if (!copy || av_packet_ref(copy.get(), &packet) < 0) return;
  std::lock_guard lock(mutex_);
  bytes_ += copy->size + kPacketOverheadBytes;
  entries_.push_back({std::move(copy), serial_});
  cond_.notify_one();
}

void TPacketQueue::PutFlushMarker() {
  std::lock_guard lock(mutex_);
  bytes_ += kPacketOverheadBytes;
  // The pre-increment gives the marker the new serial: at serial 3 the marker and every later
  // packet carry 4.
  entries_.push_back({nullptr, ++serial_});
  cond_.notify_one();
}

void TPacketQueue::PutEmpty() {
  AVPacketPtr empty = MakePacket();
  if (!empty) return;
  std::lock_guard lock(mutex_);
  bytes_ += kPacketOverheadBytes;
  entries_.push_back({std::move(empty), serial_});
  cond_.notify_one();
}

int TPacketQueue::Get(AVPacket& packet, bool& isFlush, bool block, int* serial) {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Abort is checked before the entries, so once aborted Get returns -1 even when packets are
    // still queued. Nothing here clears it.
    if (aborted_) return -1;
    if (!entries_.empty()) break;
    if (!block) return 0;
    cond_.wait(lock);
  }
  TEntry entry = std::move(entries_.front());
  entries_.pop_front();
  isFlush = !entry.packet;
  if (serial) *serial = entry.serial;
  // This subtracts exactly what Put, PutFlushMarker or PutEmpty added for this entry.
  bytes_ -= (entry.packet ? entry.packet->size : 0) + kPacketOverheadBytes;
  // The caller's packet is released first, so a flush marker leaves it empty rather than holding
  // stale data.
  av_packet_unref(&packet);
  if (entry.packet) av_packet_move_ref(&packet, entry.packet.get());
  return 1;
}

void TPacketQueue::Flush() {
  std::lock_guard lock(mutex_);
  // Flush leaves the serial and the abort flag as they are and wakes no waiter.
  entries_.clear();
  bytes_ = 0;
}

void TPacketQueue::Abort() {
  std::lock_guard lock(mutex_);
  aborted_ = true;
  cond_.notify_all();
}

bool TPacketQueue::Aborted() const {
  std::lock_guard lock(mutex_);
  return aborted_;
}

int TPacketQueue::Serial() const {
  std::lock_guard lock(mutex_);
  return serial_;
}

int TPacketQueue::Count() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(entries_.size());
}

int64_t TPacketQueue::Bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

}  // namespace marten
