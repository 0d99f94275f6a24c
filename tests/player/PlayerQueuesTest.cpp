#include <gtest/gtest.h>

#include <thread>

#include "player/PacketQueue.h"
#include "player/PlayerEvents.h"

namespace marten {
namespace {

AVPacketPtr PacketOf(int size) {
  AVPacketPtr p = MakePacket();
  EXPECT_EQ(av_new_packet(p.get(), size), 0);
  return p;
}

TEST(PacketQueue, CountsPayloadAndOverhead) {
  TPacketQueue q;
  q.PutFlushMarker();
  q.Put(*PacketOf(100));
  q.PutEmpty();
  EXPECT_EQ(q.Count(), 3);
  EXPECT_EQ(q.Bytes(), 100 + 3 * kPacketOverheadBytes);

  AVPacketPtr out = MakePacket();
  bool isFlush = false;
  ASSERT_EQ(q.Get(*out, isFlush, false), 1);
  EXPECT_TRUE(isFlush);
  ASSERT_EQ(q.Get(*out, isFlush, false), 1);
  EXPECT_FALSE(isFlush);
  EXPECT_EQ(out->size, 100);
  ASSERT_EQ(q.Get(*out, isFlush, false), 1);
  EXPECT_FALSE(isFlush);
  EXPECT_EQ(out->data, nullptr);
  EXPECT_EQ(out->size, 0);
  EXPECT_EQ(q.Get(*out, isFlush, false), 0);
  EXPECT_EQ(q.Bytes(), 0);
}

TEST(PacketQueue, KeepsItsOwnCopyOfThePayload) {
  TPacketQueue q;
  AVPacketPtr p = PacketOf(4);
  p->data[0] = 42;
  q.Put(*p);
  p.reset();
  AVPacketPtr out = MakePacket();
  bool isFlush = false;
  ASSERT_EQ(q.Get(*out, isFlush, false), 1);
  EXPECT_EQ(out->data[0], 42);
}

// The decoders tell packets (and what they decode from them) of the position before a seek from
// those after it by the serial of the flush marker they followed.
TEST(PacketQueue, EntriesCarryTheSerialOfTheirFlushMarker) {
  TPacketQueue q;
  EXPECT_EQ(q.Serial(), 0);
  q.Put(*PacketOf(1));
  q.PutFlushMarker();
  q.Put(*PacketOf(2));
  q.PutEmpty();
  q.PutFlushMarker();
  q.Put(*PacketOf(3));
  EXPECT_EQ(q.Serial(), 2);
  AVPacketPtr out = MakePacket();
  const struct {
    bool flush;
    int size, serial;
  } expected[] = {{false, 1, 0}, {true, 0, 1}, {false, 2, 1},
                  {false, 0, 1}, {true, 0, 2}, {false, 3, 2}};
  for (const auto& e : expected) {
    bool isFlush = false;
    int serial = -1;
    ASSERT_EQ(q.Get(*out, isFlush, false, &serial), 1);
    EXPECT_EQ(isFlush, e.flush);
    EXPECT_EQ(isFlush ? 0 : out->size, e.size);
    EXPECT_EQ(serial, e.serial) << e.size;
  }
  // A flush drops the entries, not the serial.
  q.Put(*PacketOf(4));
  q.Flush();
  EXPECT_EQ(q.Serial(), 2);
}

TEST(PacketQueue, FlushEmptiesAndAbortWakesABlockedReader) {
  TPacketQueue q;
  q.Put(*PacketOf(10));
  q.Flush();
  EXPECT_EQ(q.Count(), 0);
  EXPECT_EQ(q.Bytes(), 0);

  int result = 2;
  std::thread reader([&] {
    AVPacketPtr out = MakePacket();
    bool isFlush = false;
    result = q.Get(*out, isFlush, true);
  });
  q.Abort();
  reader.join();
  EXPECT_EQ(result, -1);
  EXPECT_TRUE(q.Aborted());
}

TReport Position(int64_t p) {
  return {TReportKind::Position, psPlay, p};
}
TReport State(TPlayState s) {
  return {TReportKind::State, s, 0};
}

std::vector<TReport> Drain(TReportRing& ring) {
  std::vector<TReport> out;
  TReport r;
  while (ring.Take(r)) out.push_back(r);
  return out;
}

TEST(ReportRing, ConsecutiveReportsOfOneKindCollapse) {
  TReportRing ring;
  ring.Post(Position(1));
  ring.Post(Position(2));
  ring.Post(State(psPause));
  ring.Post(Position(3));
  ring.Post(Position(4));
  const std::vector<TReport> got = Drain(ring);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].Position, 2);
  EXPECT_EQ(got[1].State, psPause);
  EXPECT_EQ(got[2].Position, 4);
}

TEST(ReportRing, AtMostNinePendingAndTheOldestGoes) {
  TReportRing ring;
  for (int i = 0; i < 12; ++i) {
    if (i % 2)
      ring.Post(State(psEnd));
    else
      ring.Post(Position(i));
  }
  EXPECT_EQ(ring.Pending(), 9);
  const std::vector<TReport> got = Drain(ring);
  ASSERT_EQ(got.size(), 9u);
  EXPECT_EQ(got.front().Kind, TReportKind::State);  // 0, 1 and 2 were dropped
  EXPECT_EQ(got[1].Position, 4);
  EXPECT_EQ(got.back().Kind, TReportKind::State);
  TReport r;
  EXPECT_FALSE(ring.Take(r));
}

TEST(ReportRing, ATakenReportIsNotReplaced) {
  TReportRing ring;
  ring.Post(Position(1));
  TReport r;
  ASSERT_TRUE(ring.Take(r));
  ring.Post(Position(2));
  ASSERT_TRUE(ring.Take(r));
  EXPECT_EQ(r.Position, 2);
  EXPECT_EQ(ring.Pending(), 0);
}

}  // namespace
}  // namespace marten
