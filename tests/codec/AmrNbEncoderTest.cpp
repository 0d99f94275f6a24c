#include <gtest/gtest.h>

#include <cmath>

#include "codec/AmrNbEncoder.h"
#include "codec/FFmpeg.h"
#include "support/TestMedia.h"

namespace marten {
namespace {

TEST(AmrNbEncoder, ModeFromBitRate) {
  const struct {
    int bitRate, mode;
  } cases[] = {{0, 7},    {-1, 7},   {12200, 7}, {64000, 7},
               {4750, 0}, {1000, 0}, {5000, 1},  // nearer 5150 than 4750
               {7950, 5}, {9000, 5}, {10000, 6}};
  for (const auto& c : cases)
    EXPECT_EQ(TAmrNbEncoder::ModeForBitRate(c.bitRate), c.mode) << c.bitRate;
}

// Encodes a second of a tone, writes it with FFmpeg's amr muxer and decodes it back.
TEST(AmrNbEncoder, PacketsMuxAndDecode) {
  TAmrNbEncoder enc;
  ASSERT_TRUE(enc.Open(12200));
  EXPECT_EQ(enc.BitRate(), 12200);

  test::TempDir dir;
  const std::string path = dir.File("tone.amr");
  AVFormatContext* raw = nullptr;
  ASSERT_GE(avformat_alloc_output_context2(&raw, nullptr, nullptr, path.c_str()), 0);
  AVFormatOutputPtr oc(raw);
  AVStream* st = avformat_new_stream(oc.get(), nullptr);
  st->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
  st->codecpar->codec_id = AV_CODEC_ID_AMR_NB;
  st->codecpar->sample_rate = TAmrNbEncoder::kSampleRate;
  av_channel_layout_default(&st->codecpar->ch_layout, 1);
  st->codecpar->frame_size = TAmrNbEncoder::kFrameSamples;
  st->time_base = {1, TAmrNbEncoder::kSampleRate};
  ASSERT_GE(avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
  ASSERT_GE(avformat_write_header(oc.get(), nullptr), 0);
  int16_t samples[TAmrNbEncoder::kFrameSamples];
  for (int frame = 0; frame < 50; ++frame) {
    for (int i = 0; i < TAmrNbEncoder::kFrameSamples; ++i) {
      const int n = frame * TAmrNbEncoder::kFrameSamples + i;
      samples[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * n / 8000.0));
    }
    std::vector<uint8_t> bytes = enc.EncodeFrame(samples);
    ASSERT_EQ(bytes.size(), 32u);  // 12.2 kbit/s: 31 bytes of speech and the header byte
    AVPacketPtr pkt = MakePacket();
    ASSERT_GE(av_new_packet(pkt.get(), static_cast<int>(bytes.size())), 0);
    std::copy(bytes.begin(), bytes.end(), pkt->data);
    pkt->pts = pkt->dts = frame * TAmrNbEncoder::kFrameSamples;
    pkt->duration = TAmrNbEncoder::kFrameSamples;
    av_packet_rescale_ts(pkt.get(), {1, TAmrNbEncoder::kSampleRate}, st->time_base);
    ASSERT_GE(av_interleaved_write_frame(oc.get(), pkt.get()), 0);
  }
  ASSERT_GE(av_write_trailer(oc.get()), 0);
  avio_closep(&oc->pb);

  std::string out;
  ASSERT_EQ(test::RunCommand("ffprobe -v error -count_packets -show_entries "
                             "stream=codec_name,sample_rate,channels,nb_read_packets -of csv=p=0 " +
                                 test::ShellQuote(path),
                             &out),
            0);
  EXPECT_EQ(out, "amr_nb,8000,1,50\n");
  // The decoded tone is loud, not silence (about -15 dB mean for this amplitude).
  ASSERT_EQ(test::RunCommand("ffmpeg -nostdin -i " + test::ShellQuote(path) +
                                 " -af volumedetect -f null - 2>&1 | sed -n 's/.*mean_volume: //p'",
                             &out),
            0);
  ASSERT_FALSE(out.empty());
  EXPECT_GT(std::stod(out), -25.0) << out;
}

}  // namespace
}  // namespace marten
