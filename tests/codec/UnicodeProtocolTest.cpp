#include <gtest/gtest.h>

#include <filesystem>

#include "codec/CodecLoader.h"
#include "codec/UnicodeProtocol.h"
#include "support/TestMedia.h"

namespace marten {
namespace {

TEST(UnicodeNames, WhichNamesNeedTheProtocol) {
  const struct {
    const char* name;
    bool needs;
  } cases[] = {
      {"/home/user/video.avi", false},
      {"/home/user/vidéo 動画.avi", false},  // the file APIs take UTF-8 as it is
      {"http://example.com/a.mp4", false},
      {"unicode:utf8:/tmp/x.avi", false},
      {"udp://239.0.0.1:1234", false},
  };
  for (const auto& c : cases) EXPECT_EQ(NeedsProtocol(c.name), c.needs) << c.name;
  EXPECT_EQ(ToLibraryName("/tmp/plain.avi"), "/tmp/plain.avi");
}

TEST(UnicodeNames, LibraryNamesReadBack) {
  EXPECT_EQ(FromLibraryName("unicode:utf8:/tmp/vidéo.avi"), "/tmp/vidéo.avi");
  EXPECT_EQ(FromLibraryName("/tmp/plain.avi"), "/tmp/plain.avi");
  EXPECT_EQ(FromLibraryName(ToLibraryName("/tmp/ä.avi")), "/tmp/ä.avi");
  EXPECT_FALSE(IsUnicodeUrl("unicode:utf8:"));  // 13 characters: no name
  EXPECT_TRUE(IsUnicodeUrl("unicode:utf8:x"));
}

class UnicodeIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CodecLoader::LoadSet(EngineLibraries()));
    source = test::MakeMedia("unicode-src.mkv",
                             "-f lavfi -i testsrc=size=64x48:rate=10:duration=2 -c:v mpeg4 -g 5");
    ASSERT_FALSE(source.empty());
    name = dir.File("vidéo 動画 ß.mkv");
    std::filesystem::copy_file(source, name);
  }
  test::TempDir dir;
  std::string source, name;
};

int CountPackets(AVFormatContext* ic) {
  AVPacketPtr pkt = MakePacket();
  int n = 0;
  while (av_read_frame(ic, pkt.get()) >= 0) {
    ++n;
    av_packet_unref(pkt.get());
  }
  return n;
}

TEST_F(UnicodeIoTest, UrlFormOpensReadsAndSeeks) {
  AVFormatContext* raw = nullptr;
  std::unique_ptr<TUnicodeFile> io;
  ASSERT_EQ(OpenInputFile(&raw, kUnicodeUrlPrefix + name, nullptr, nullptr, io), 0);
  AVFormatInputPtr ic(raw);
  ASSERT_TRUE(io);
  EXPECT_EQ(io->Seek(0, AVSEEK_SIZE), test::FileSize(name));
  ASSERT_GE(avformat_find_stream_info(ic.get(), nullptr), 0);
  EXPECT_EQ(ic->streams[0]->codecpar->width, 64);
  EXPECT_EQ(CountPackets(ic.get()), 20);
  ASSERT_GE(av_seek_frame(ic.get(), -1, 0, AVSEEK_FLAG_BACKWARD), 0);
  EXPECT_EQ(CountPackets(ic.get()), 20);
  ic.reset();  // the context goes first, then our I/O
  io.reset();
}

TEST_F(UnicodeIoTest, MissingFileReportsNotFound) {
  std::unique_ptr<TUnicodeFile> file;
  EXPECT_EQ(TUnicodeFile::Open(kUnicodeUrlPrefix + dir.File("fehlt ü.mkv"), AVIO_FLAG_READ, file),
            -2);
  EXPECT_FALSE(file);
  AVFormatContext* raw = avformat_alloc_context();
  std::unique_ptr<TUnicodeFile> io;
  EXPECT_EQ(OpenInputFile(&raw, kUnicodeUrlPrefix + dir.File("fehlt ü.mkv"), nullptr, nullptr, io),
            -2);
  EXPECT_EQ(raw, nullptr);  // the pre-allocated context is released
}

TEST_F(UnicodeIoTest, WritesAnMp4ThatSeeksBack) {
  AVFormatContext* rawIn = nullptr;
  std::unique_ptr<TUnicodeFile> inIo;
  ASSERT_EQ(OpenInputFile(&rawIn, name, nullptr, nullptr, inIo), 0);
  AVFormatInputPtr ic(rawIn);
  ASSERT_GE(avformat_find_stream_info(ic.get(), nullptr), 0);

  const std::string outName = dir.File("ausgabe ñ.mp4");
  AVFormatContext* rawOut = nullptr;
  ASSERT_GE(avformat_alloc_output_context2(&rawOut, nullptr, nullptr, outName.c_str()), 0);
  AVFormatOutputPtr oc(rawOut);
  AVStream* st = avformat_new_stream(oc.get(), nullptr);
  ASSERT_GE(avcodec_parameters_copy(st->codecpar, ic->streams[0]->codecpar), 0);
  st->codecpar->codec_tag = 0;
  st->time_base = ic->streams[0]->time_base;
  std::unique_ptr<TUnicodeFile> outIo;
  ASSERT_EQ(OpenOutputFile(oc.get(), kUnicodeUrlPrefix + outName, nullptr, outIo), 0);
  ASSERT_TRUE(outIo);
  ASSERT_GE(avformat_write_header(oc.get(), nullptr), 0);
  AVPacketPtr pkt = MakePacket();
  while (av_read_frame(ic.get(), pkt.get()) >= 0) {
    av_packet_rescale_ts(pkt.get(), ic->streams[0]->time_base, st->time_base);
    pkt->stream_index = 0;
    ASSERT_GE(av_interleaved_write_frame(oc.get(), pkt.get()), 0);
  }
  ASSERT_GE(av_write_trailer(oc.get()), 0);
  EXPECT_EQ(CloseOutputFile(oc.get(), outIo), 0);

  AVFormatContext* check = nullptr;
  std::unique_ptr<TUnicodeFile> checkIo;
  ASSERT_EQ(OpenInputFile(&check, outName, nullptr, nullptr, checkIo), 0);
  AVFormatInputPtr back(check);
  ASSERT_GE(avformat_find_stream_info(back.get(), nullptr), 0);
  EXPECT_EQ(CountPackets(back.get()), 20);
}

}  // namespace
}  // namespace marten
