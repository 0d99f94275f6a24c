// The encode step alone: a real encoder or a made-up external one, packets caught by the sink.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "codec/CodecLoader.h"
#include "engine/Encoder.h"
#include "engine/EngineException.h"
#include "support/TestMedia.h"

namespace marten::test {
namespace {

// One packet as the sink saw it: stream index, pts and duration in the stream's time base, and
// size in bytes.
struct TCaught {
  int streamIndex;
  int64_t pts;
  int64_t duration;
  int size;
};

// A stream of a format context that is never written: what the encoder reads of it is its index
// and time base.
class EncoderTest : public ::testing::Test {
 protected:
  // Codec libraries are loaded first. The target stream is the second one, index 1, so the caught
  // index shows it comes from the stream. Its 1/90000 time base differs from the encoder's 1/25.
  void SetUp() override {
    ASSERT_TRUE(CodecLoader::LoadSet(EngineLibraries()));
    ctx_.reset(avformat_alloc_context());
    ASSERT_TRUE(ctx_);
    avformat_new_stream(ctx_.get(), nullptr);
    st_ = avformat_new_stream(ctx_.get(), nullptr);  // index 1
    ASSERT_NE(st_, nullptr);
    st_->time_base = {1, 90000};
  }

  // An MPEG-4 encoder of 64x48 pictures at 25 per second, opened.
  AVCodecContextPtr OpenVideoEncoder(int flags = 0) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVCodecContextPtr enc(avcodec_alloc_context3(codec));
    enc->width = 64;
    enc->height = 48;
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    enc->time_base = {1, 25};
    enc->gop_size = 5;
    enc->flags |= flags;
    // A failed open gives a null pointer, which each test checks with ASSERT_TRUE.
    if (avcodec_open2(enc.get(), codec, nullptr) < 0) enc.reset();
    return enc;
  }

  // Every byte of each row, up to linesize, gets a value from pts, row and plane, so successive
  // pictures differ. Chroma planes get half the rows, and a failed buffer allocation returns null.
  static AVFramePtr Picture(int width, int height, int64_t pts) {
    AVFramePtr frame = MakeFrame();
    frame->width = width;
    frame->height = height;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->pts = pts;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    for (int plane = 0; plane < 3; ++plane) {
      const int rows = plane ? height / 2 : height;
      for (int y = 0; y < rows; ++y) {
        std::fill_n(frame->data[plane] + y * frame->linesize[plane], frame->linesize[plane],
                    static_cast<uint8_t>(pts * 7 + y * 3 + plane * 50));
      }
    }
    return frame;
  }

  // The sink records each packet instead of writing it, and tests read caught_ afterwards.
  TPacketSink Catcher() {
    return [this](AVPacket* pkt) {
      caught_.push_back({pkt->stream_index, pkt->pts, pkt->duration, pkt->size});
    };
  }

  AVFormatOutputPtr ctx_;
  AVStream* st_ = nullptr;
  std::vector<TCaught> caught_;
};

// Twelve pictures at 1/25 s come out as twelve packets on stream 1 with pts in steps of 3600. The
// byte counts returned by Encode and Flush add up to the packet sizes. The stats keep the last
// packet's quantizer, picture type and time, 11 × 40000 µs.
TEST_F(EncoderTest, EveryPictureReachesTheSinkInTheStreamsTimeBase) {
  AVCodecContextPtr enc = OpenVideoEncoder();
  ASSERT_TRUE(enc);
  TEncoder encoder(enc.get(), nullptr, st_, nullptr, Catcher());
  int bytes = 0;
  for (int i = 0; i < 12; ++i) {
    AVFramePtr picture = Picture(64, 48, i);
    ASSERT_TRUE(picture);
    bytes += encoder.Encode(picture.get());
  }
  bytes += encoder.Flush();
  ASSERT_EQ(caught_.size(), 12u);
  int sizes = 0;
  for (size_t i = 0; i < caught_.size(); ++i) {
    EXPECT_EQ(caught_[i].streamIndex, 1);
    EXPECT_EQ(caught_[i].pts, static_cast<int64_t>(i) * 3600);  // 1/25 s in 1/90000
    sizes += caught_[i].size;
  }
  EXPECT_EQ(bytes, sizes);
  // The quantizer and picture type of the last packet, and its time.
  EXPECT_GT(encoder.Stats().quality, 0);
  EXPECT_NE(encoder.Stats().lastPictureType, AV_PICTURE_TYPE_NONE);
  EXPECT_EQ(encoder.Stats().lastPacketPtsUs, 11 * 40000);
}

// With PSNR on, the luma error sum over the run must be positive and at least the total of the
// last errors read after each Encode.
TEST_F(EncoderTest, TheErrorSumsAddUpForPsnr) {
  AVCodecContextPtr enc = OpenVideoEncoder(AV_CODEC_FLAG_PSNR);
  ASSERT_TRUE(enc);
  TEncoder encoder(enc.get(), nullptr, st_, nullptr, Catcher());
  uint64_t lumaSum = 0;
  for (int i = 0; i < 4; ++i) {
    AVFramePtr picture = Picture(64, 48, i);
    encoder.Encode(picture.get());
    lumaSum += encoder.Stats().lastError[0];
  }
  encoder.Flush();
  EXPECT_GT(encoder.Stats().errorSums[0], 0u);
  EXPECT_GE(encoder.Stats().errorSums[0], lumaSum);
}

// A pass-one encoder given a log file writes statistics into it. The encoder's scope ends before
// fclose, so it is gone before the file is closed.
TEST_F(EncoderTest, TheFirstPassWritesItsLog) {
  AVCodecContextPtr enc = OpenVideoEncoder(AV_CODEC_FLAG_PASS1);
  ASSERT_TRUE(enc);
  TempDir dir;
  FILE* log = std::fopen(dir.File("pass.log").c_str(), "wb");
  ASSERT_NE(log, nullptr);
  {
    TEncoder encoder(enc.get(), nullptr, st_, log, Catcher());
    for (int i = 0; i < 3; ++i) encoder.Encode(Picture(64, 48, i).get());
    encoder.Flush();
  }
  std::fclose(log);
  EXPECT_GT(FileSize(dir.File("pass.log")), 0);
}

// Encoding into a context that was never opened throws EngineException naming the video stream's
// failure, and nothing reaches the sink.
TEST_F(EncoderTest, AFrameTheEncoderRefusesIsAFailureInWords) {
  // An encoder that was never opened takes nothing.
  AVCodecContextPtr enc(avcodec_alloc_context3(avcodec_find_encoder(AV_CODEC_ID_MPEG4)));
  TEncoder encoder(enc.get(), nullptr, st_, nullptr, Catcher());
  AVFramePtr picture = Picture(64, 48, 0);
  try {
    encoder.Encode(picture.get());
    ADD_FAILURE() << "a closed encoder took a picture";
  } catch (const EngineException& e) {
    EXPECT_STREQ(e.what(), "Video encoding failed");
  }
  EXPECT_TRUE(caught_.empty());
}

// An encoder the libraries lack: its packets come timed in samples and end up in the stream's
// time base; its failure is the sound's.
class TFakeExternal : public TExternalAudioEncoder {
 public:
  AVCodecID CodecId() const override { return AV_CODEC_ID_AMR_NB; }
  AVSampleFormat SampleFormat() const override { return AV_SAMPLE_FMT_S16; }
  int SampleRate() const override { return 8000; }
  bool Open(AVCodecContext*) override { return true; }
  // Each frame yields one 13-byte packet at the frame's pts with a duration of 160 samples. A null
  // frame yields nothing, and fail makes every call return -1.
  int Encode(const AVFrame* frame, std::vector<AVPacketPtr>& packets) override {
    if (fail) return -1;
    if (!frame) return 0;
    AVPacketPtr pkt = MakePacket();
    if (av_new_packet(pkt.get(), 13) < 0) return -1;
    pkt->pts = pkt->dts = frame->pts;
    pkt->duration = 160;
    packets.push_back(std::move(pkt));
    return 0;
  }
  bool fail = false;
};

// Packets timed in the 1/8000 sample base are rescaled to the stream's 1/1000: pts 320 becomes 40
// and duration 160 becomes 20. Encode returns the 13 bytes written, and a -1 from the external
// encoder is thrown as an audio encoding failure.
TEST_F(EncoderTest, AnExternalEncodersPacketsGoTheSameWay) {
  AVCodecContextPtr enc(avcodec_alloc_context3(nullptr));
  enc->codec_type = AVMEDIA_TYPE_AUDIO;
  enc->sample_rate = 8000;
  enc->time_base = {1, 8000};
  st_->time_base = {1, 1000};
  TFakeExternal external;
  TEncoder encoder(enc.get(), &external, st_, nullptr, Catcher());
  AVFramePtr frame = MakeFrame();
  frame->nb_samples = 160;
  frame->pts = 320;
  EXPECT_EQ(encoder.Encode(frame.get()), 13);
  ASSERT_EQ(caught_.size(), 1u);
  EXPECT_EQ(caught_[0].streamIndex, 1);
  EXPECT_EQ(caught_[0].pts, 40);
  EXPECT_EQ(caught_[0].duration, 20);
  external.fail = true;
  try {
    encoder.Encode(frame.get());
    ADD_FAILURE() << "a failed encoder passed";
  } catch (const EngineException& e) {
    EXPECT_STREQ(e.what(), "Audio encoding failed");
  }
}

}  // namespace
}  // namespace marten::test
