// A packet FIFO shared by the read thread and one decoder, with the flush marker that tells the
// decoder to flush after a seek. Every flush marker starts a new serial number, and every entry
// carries the serial it was put under, so that the decoder's side can tell what it decodes (and
// what it queued for display) from what belongs to the position before a seek.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "codec/FFmpeg.h"

namespace marten {

// Bytes counted per queued packet on top of its payload.
inline constexpr int kPacketOverheadBytes = 72;

class TPacketQueue {
 public:
  TPacketQueue() = default;
  TPacketQueue(const TPacketQueue&) = delete;
  TPacketQueue& operator=(const TPacketQueue&) = delete;

  // Takes a reference to the packet's payload (the packet itself is left as it was).
  void Put(const AVPacket& packet);
  void PutFlushMarker();
  // An empty packet: the decoder returns its delayed frames.
  void PutEmpty();

  // 1 with a packet (the marker when isFlush), 0 when empty and not blocking, -1 once aborted.
  // serial, when given, receives the serial the entry was put under.
  int Get(AVPacket& packet, bool& isFlush, bool block, int* serial = nullptr);
  // The serial of the newest flush marker (0 before the first).
  int Serial() const;

  void Flush();
  void Abort();
  bool Aborted() const;
  int Count() const;
  int64_t Bytes() const;

 private:
  struct TEntry {
    AVPacketPtr packet;  // null for the flush marker
    int serial = 0;
  };

  mutable std::mutex mutex_;  // guards everything below
  std::condition_variable cond_;
  std::deque<TEntry> entries_;
  int64_t bytes_ = 0;
  int serial_ = 0;
  bool aborted_ = false;
};

}  // namespace marten
