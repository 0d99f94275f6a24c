// Subtitles decoded and encoded again: text subtitles, and DVB subtitles as two packets.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"

namespace marten::test {
namespace {

// The fixture adds only a reader that lists subtitle packet times from a written file.
class SubtitleTest : public ConvertTest {
 protected:
  // Presentation times and durations (seconds) of a file's subtitle packets.
  static std::vector<std::pair<double, double>> SubtitlePackets(const std::string& path) {
    std::vector<std::pair<double, double>> packets;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return packets;
    AVFormatInputPtr ic(raw);
    avformat_find_stream_info(ic.get(), nullptr);
    AVPacketPtr pkt = MakePacket();
    while (av_read_frame(ic.get(), pkt.get()) >= 0) {
      const AVStream* st = ic->streams[pkt->stream_index];
      if (st->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE) {
        const double tb = av_q2d(st->time_base);
        packets.emplace_back(pkt->pts * tb, pkt->duration * tb);
      }
      av_packet_unref(pkt.get());
    }
    return packets;
  }
};

// The SRT times 0.5 to 1.5 s and 2.0 to 3.25 s must come back as durations of 1.0 and 1.25 s in
// both outputs. In Matroska the text is stored as ASS.
TEST_F(SubtitleTest, TextSubtitlesKeepTheirTimes) {
  const std::string srt = dir.File("in.srt");
  WriteFile(srt,
            "1\n00:00:00,500 --> 00:00:01,500\nHello\n\n"
            "2\n00:00:02,000 --> 00:00:03,250\nWorld\n\n");
  for (const char* output : {"out.srt", "out.mkv"}) {
    SCOPED_TRACE(output);
    job.ResetJob();
    const std::string out = dir.File(output);
    ASSERT_EQ(Convert(srt, out, {}), "");
    const auto packets = SubtitlePackets(out);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_NEAR(packets[0].first, 0.5, 0.001);
    EXPECT_NEAR(packets[0].second, 1.0, 0.001);
    EXPECT_NEAR(packets[1].first, 2.0, 0.001);
    EXPECT_NEAR(packets[1].second, 1.25, 0.001);
  }
  EXPECT_NE(ReadFile(dir.File("out.srt")).find("World"), std::string::npos);
  EXPECT_EQ(Summarize(dir.File("out.mkv")).First(AVMEDIA_TYPE_SUBTITLE)->codec, AV_CODEC_ID_ASS);
}

// A start time on either side moves subtitles as it moves pictures and sound: what starts before
// it is left out, the rest keeps its place after it.
TEST_F(SubtitleTest, SubtitlesFollowAStartTime) {
  const std::string srt = dir.File("in.srt");
  WriteFile(srt,
            "1\n00:00:00,500 --> 00:00:01,500\nOne\n\n"
            "2\n00:00:02,000 --> 00:00:03,000\nTwo\n\n"
            "3\n00:00:04,000 --> 00:00:05,000\nThree\n\n");
  for (const bool inputSide : {false, true}) {
    SCOPED_TRACE(inputSide ? "input" : "output");
    job.ResetJob();
    if (inputSide) job.SetOption("ss", "1.5");
    const std::string out = dir.File(inputSide ? "in-ss.srt" : "out-ss.srt");
    ASSERT_EQ(Convert(srt, out, inputSide ? TOptionList{} : TOptionList{{"ss", "1.5"}}), "");
    const auto packets = SubtitlePackets(out);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_NEAR(packets[0].first, 0.5, 0.001);
    EXPECT_NEAR(packets[1].first, 2.5, 0.001);
    EXPECT_NEAR(packets[1].second, 1.0, 0.001);
  }
}

// Three bitmap subtitles (DVD), at 0, 2 and 4 s, each shown for one second.
std::string BitmapSubtitles(const std::string& path) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVD_SUBTITLE);
  AVCodecContextPtr enc(avcodec_alloc_context3(codec));
  enc->width = 720;
  enc->height = 576;
  enc->time_base = {1, 1000};
  EXPECT_GE(avcodec_open2(enc.get(), codec, nullptr), 0);
  AVFormatContext* raw = nullptr;
  avformat_alloc_output_context2(&raw, nullptr, "matroska", path.c_str());
  AVFormatOutputPtr oc(raw);
  AVStream* st = avformat_new_stream(oc.get(), nullptr);
  avcodec_parameters_from_context(st->codecpar, enc.get());
  st->time_base = {1, 1000};
  EXPECT_GE(avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
  EXPECT_GE(avformat_write_header(oc.get(), nullptr), 0);
  std::vector<uint8_t> bitmap(64 * 16, 1);
  uint32_t palette[4] = {0x00000000, 0xffffffff, 0xff000000, 0xff808080};
  for (int i = 0; i < 3; ++i) {
    AVSubtitleRect rect{};
    rect.x = 100;
    rect.y = 500;
    rect.w = 64;
    rect.h = 16;
    rect.nb_colors = 4;
    rect.type = SUBTITLE_BITMAP;
    rect.data[0] = bitmap.data();
    rect.linesize[0] = 64;
    rect.data[1] = reinterpret_cast<uint8_t*>(palette);
    AVSubtitleRect* rects[] = {&rect};
    AVSubtitle sub{};
    sub.end_display_time = 1000;
    sub.num_rects = 1;
    sub.rects = rects;
    uint8_t buffer[65536];
    const int size = avcodec_encode_subtitle(enc.get(), buffer, sizeof buffer, &sub);
    EXPECT_GT(size, 0);
    AVPacketPtr pkt = MakePacket();
    av_new_packet(pkt.get(), size);
    memcpy(pkt->data, buffer, size);
    pkt->pts = pkt->dts = i * 2000;
    pkt->duration = 1000;
    pkt->stream_index = 0;
    EXPECT_GE(av_interleaved_write_frame(oc.get(), pkt.get()), 0);
  }
  av_write_trailer(oc.get());
  avio_closep(&oc->pb);
  return path;
}

// Every DVD subtitle becomes two DVB packets, one showing the page and one clearing it, so three
// subtitles give six. A page and its clearing lie about 1 s apart, within 0.012 s because DVD
// display times move in steps of 1024/90000 s (about 0.0114 s). Pages stay 2 s apart.
TEST_F(SubtitleTest, DvbSubtitlesGiveAPageAndItsClearing) {
  const std::string input = BitmapSubtitles(dir.File("dvd.mkv"));
  const std::string out = dir.File("dvb.ts");
  ASSERT_EQ(Convert(input, out, {{"scodec", "dvbsub"}}), "");
  EXPECT_EQ(Summarize(out).First(AVMEDIA_TYPE_SUBTITLE)->codec, AV_CODEC_ID_DVB_SUBTITLE);
  const auto packets = SubtitlePackets(out);
  ASSERT_EQ(packets.size(), 6u);
  for (int i = 0; i < 3; ++i) {
    // DVD subtitles keep display times in steps of 1024/90000 s.
    EXPECT_NEAR(packets[2 * i + 1].first - packets[2 * i].first, 1.0, 0.012) << i;
    if (i) {
      EXPECT_NEAR(packets[2 * i].first - packets[2 * i - 2].first, 2.0, 0.001) << i;
    }
  }
}

}  // namespace
}  // namespace marten::test
