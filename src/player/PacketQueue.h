// A packet FIFO shared by the read thread and one decoder, with the flush marker that tells the
// decoder to flush after a seek.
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
  int Get(AVPacket& packet, bool& isFlush, bool block);

  void Flush();
  void Abort();
  bool Aborted() const;
  int Count() const;
  int64_t Bytes() const;

 private:
  struct TEntry {
    AVPacketPtr packet;  // null for the flush marker
  };

  mutable std::mutex mutex_;  // guards everything below
  std::condition_variable cond_;
  std::deque<TEntry> entries_;
  int64_t bytes_ = 0;
  bool aborted_ = false;
};

}  // namespace marten
