#include <gtest/gtest.h>

#include <filesystem>

#include "codec/CodecLoader.h"
#include "codec/UnicodeProtocol.h"
#include "support/HttpListener.h"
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
  for (const char* listed : {"http", "unicode", "udp", "gopher"}) {
    EXPECT_TRUE(IsPassThroughProtocol(listed)) << listed;
  }
  for (const char* unlisted : {"", "ht", "ttp", "file", "http:udp", "C"}) {
    EXPECT_FALSE(IsPassThroughProtocol(unlisted)) << unlisted;
  }
}

TEST(UnicodeNames, LibraryNamesReadBack) {
  EXPECT_EQ(FromLibraryName("unicode:utf8:/tmp/vidéo.avi"), "/tmp/vidéo.avi");
  EXPECT_EQ(FromLibraryName("/tmp/plain.avi"), "/tmp/plain.avi");
  EXPECT_EQ(FromLibraryName(ToLibraryName("/tmp/ä.avi")), "/tmp/ä.avi");
  EXPECT_FALSE(IsUnicodeUrl("unicode:utf8:"));  // 13 characters: no name
  EXPECT_TRUE(IsUnicodeUrl("unicode:utf8:x"));
}

TEST(UnicodeNames, LocalNamesAreNeverReadAsAProtocol) {
  const struct {
    const char* Path;
    const char* Library;
  } cases[] = {
      {"ep1:pilot.mp4", "./ep1:pilot.mp4"},
      {"http:x.mp4", "./http:x.mp4"},
      {"file:y.mp4", "./file:y.mp4"},
      {"pipe:1.mkv", "./pipe:1.mkv"},
      {"unicode:utf8:z.mkv", "./unicode:utf8:z.mkv"},
      {"out:put/a.mp4", "./out:put/a.mp4"},
      {"/videos/ep1:pilot.mp4", "/videos/ep1:pilot.mp4"},
      {"season/ep1:pilot.mp4", "season/ep1:pilot.mp4"},
      {"./http:x.mp4", "./http:x.mp4"},
      {"plain.mp4", "plain.mp4"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(LocalFileName(c.Path), c.Library) << c.Path;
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

// A playlist may name further files; what it may open is what its opener may open. A local file
// (in either name form) opens local files but sends no request anywhere.
TEST_F(UnicodeIoTest, NestedOpensKeepTheOpenersProtocolLists) {
  test::THttpListener server;
  ASSERT_TRUE(server.Listening());
  const std::string segment = test::MakeMedia(
      "unicode-segment.ts", "-f lavfi -i testsrc=size=64x48:rate=10:duration=1 -c:v mpeg2video");
  ASSERT_FALSE(segment.empty());
  std::filesystem::copy_file(segment, dir.File("segment ü.ts"));
  auto playlist = [&](const std::string& file, const std::string& entry) {
    test::WriteFile(dir.File(file), "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" + entry +
                                        "\n#EXT-X-ENDLIST\n");
    return dir.File(file);
  };
  const std::string remote = playlist("fern ö.m3u8", server.Url("/segment.ts"));
  const std::string local = playlist("nah ö.m3u8", "segment ü.ts");
  const struct {
    std::string name;
    const char* callerWhitelist;  // what the caller allows, null: FFmpeg's choice for files
    bool opens;
    bool requestSent;
  } cases[] = {
      {remote, nullptr, false, false},
      {kUnicodeUrlPrefix + remote, nullptr, false, false},
      {kUnicodeUrlPrefix + local, nullptr, true, false},
      {local, nullptr, true, false},
      // The listener answers: a caller that allows http gets its request through.
      {remote, "file,http,tcp,crypto,data", false, true},
  };
  for (const auto& c : cases) {
    const int before = server.Requests();
    AVFormatContext* raw = avformat_alloc_context();
    ASSERT_TRUE(raw);
    if (c.callerWhitelist) raw->protocol_whitelist = av_strdup(c.callerWhitelist);
    std::unique_ptr<TUnicodeFile> io;
    int r = OpenInputFile(&raw, c.name, nullptr, nullptr, io);
    AVFormatInputPtr ic(raw);
    if (r >= 0) r = avformat_find_stream_info(ic.get(), nullptr);
    int packets = 0;
    if (r >= 0) packets = CountPackets(ic.get());
    EXPECT_EQ(r >= 0 && packets > 0, c.opens) << c.name;
    EXPECT_EQ(server.Requests() > before, c.requestSent) << c.name;
    ic.reset();
    io.reset();
  }
}

}  // namespace
}  // namespace marten
