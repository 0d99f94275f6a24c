/*
 * Runs stream copy jobs end to end and checks the files they write. Each test sets options on the
 * job, opens one or more inputs, then opens the output and starts the job unthreaded through the
 * fixture's Copy, Run and Start helpers. The result is read back with Summarize or libavformat
 * directly. Option order matters: ss set after OpenInput is an output start, while ss, t,
 * itsoffset and itsscale set before it act on the input. Several tests therefore repeat vcodec
 * copy once the input is open. The shared fixture counts terminations and keeps the error text the
 * job reported.
 */
#include <gtest/gtest.h>

#include "EngineTestSupport.h"

extern "C" {
#include <libavutil/display.h>
}

namespace marten::test {
namespace {

// Start relies on StartJob(false) running the whole job before it returns, so the terminate
// callback must already have fired exactly once when the checks run.
class StreamCopyTest : public JobTest {
 protected:
  // Copies every stream of the input into the output, not threaded; returns the error text.
  std::string Copy(const std::string& input, const std::string& output) {
    // Both codecs are set to copy before OpenInput, which opens the input with them; tests that
    // copy only one stream set options themselves instead.
    job.SetOption("vcodec", "copy");
    job.SetOption("acodec", "copy");
    EXPECT_TRUE(job.OpenInput(input)) << job.LastErrorText();
    return Run(output);
  }
  // A negative OpenOutput result is returned with an "open: " prefix, so a failure to open the
  // output reads differently from an error reported when the job ends.
  std::string Run(const std::string& output, bool join = false) {
    if (job.OpenOutput(output, join) < 0) return "open: " + job.LastErrorText();
    return Start();
  }
  std::string Start() {
    // The callback captures the fixture; a test that runs several jobs in one fixture must reset
    // terminated to 0, or the check for exactly one call fails.
    job.OnTerminate = [this](TCustomTranscodeJob* j) {
      ++terminated;
      errorText = j->ErrorText();
    };
    EXPECT_EQ(job.StartJob(false), nullptr);
    EXPECT_EQ(terminated, 1);
    EXPECT_FALSE(job.Running());
    EXPECT_TRUE(job.Terminated());
    // The error text read after the job ends must equal what the callback saw, so the text is
    // final by the time OnTerminate runs.
    EXPECT_EQ(job.ErrorText(), errorText);
    return job.ErrorText();
  }

  TempDir dir;
  int terminated = 0;
  std::string errorText;
};

// Both inputs hold 160-wide H.264 and stereo AAC. Duration tolerances are one picture at 25 frames
// per second (0.04 s) and one AAC frame of 1024 samples at 44100 Hz; the 1e-6 absorbs
// floating-point rounding.
void ExpectSameStreams(const TMediaSummary& in, const TMediaSummary& out) {
  ASSERT_TRUE(out.opened);
  ASSERT_EQ(out.streams.size(), in.streams.size());
  const TStreamSummary* vi = in.First(AVMEDIA_TYPE_VIDEO);
  const TStreamSummary* vo = out.First(AVMEDIA_TYPE_VIDEO);
  const TStreamSummary* ai = in.First(AVMEDIA_TYPE_AUDIO);
  const TStreamSummary* ao = out.First(AVMEDIA_TYPE_AUDIO);
  ASSERT_TRUE(vi && vo && ai && ao);
  EXPECT_EQ(vo->codec, AV_CODEC_ID_H264);
  EXPECT_EQ(ao->codec, AV_CODEC_ID_AAC);
  EXPECT_EQ(vo->packets, vi->packets);
  EXPECT_EQ(vo->width, 160);
  EXPECT_EQ(ao->channels, 2);
  EXPECT_NEAR(vo->Duration(), vi->Duration(), 0.04 + 1e-6);  // one frame
  EXPECT_NEAR(ao->Duration(), ai->Duration(), 1024.0 / 44100 + 1e-6);
}

TEST_F(StreamCopyTest, MatroskaToMp4) {
  const std::string out = dir.File("copy.mp4");
  EXPECT_EQ(Copy(H264AacMkv(), out), "");
  EXPECT_TRUE(job.Finished());
  EXPECT_FALSE(job.Error());
  const TMediaSummary summary = Summarize(out);
  // This is libavformat's demuxer name for the MP4 family, which is what Summarize reports for any
  // MP4 it opens.
  EXPECT_EQ(summary.format, "mov,mp4,m4a,3gp,3g2,mj2");
  ExpectSameStreams(Summarize(H264AacMkv()), summary);
}

TEST_F(StreamCopyTest, Mp4ToMpegTs) {
  const std::string out = dir.File("copy.ts");
  EXPECT_EQ(Copy(H264AacMp4(), out), "");
  EXPECT_TRUE(job.Finished());
  const TMediaSummary summary = Summarize(out);
  EXPECT_EQ(summary.format, "mpegts");
  ExpectSameStreams(Summarize(H264AacMp4()), summary);
}

// Regression: a copied phone clip lost its display matrix and played sideways.
TEST_F(StreamCopyTest, CopiedPicturesKeepTheirTurn) {
  // The clip has pictures only, so just vcodec is set to copy; the rotation written into the
  // source must survive as stream side data in the MOV output.
  const std::string turned = MakeTurnedMedia(
      "engine-turned90.mp4", "-f lavfi -i testsrc=size=160x96:rate=10:duration=0.5 -c:v mpeg4", 90);
  const std::string out = dir.File("copy.mov");
  job.SetOption("vcodec", "copy");
  ASSERT_TRUE(job.OpenInput(turned));
  EXPECT_EQ(Run(out), "");
  AVFormatContext* ic = nullptr;
  ASSERT_GE(avformat_open_input(&ic, out.c_str(), nullptr, nullptr), 0);
  // The owner closes the input context when the test returns, including when a later ASSERT fails.
  AVFormatInputPtr owner(ic);
  ASSERT_GE(avformat_find_stream_info(ic, nullptr), 0);
  size_t size = 0;
  const uint8_t* matrix = av_stream_get_side_data(ic->streams[0], AV_PKT_DATA_DISPLAYMATRIX, &size);
  ASSERT_NE(matrix, nullptr);
  EXPECT_NEAR(av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix)), -90.0, 0.01);
}

// Both options are set before OpenInput, so they act on the input: the seek lands on the key frame
// at 1 s, and 2 s at 25 frames per second gives 50 packets.
TEST_F(StreamCopyTest, StartAndRecordingTimeBeforeTheInputSeekAndCut) {
  job.SetOption("ss", "1");
  job.SetOption("t", "2");
  const std::string out = dir.File("cut.mkv");
  EXPECT_EQ(Copy(H264AacMp4(), out), "");
  const TMediaSummary summary = Summarize(out);
  const TStreamSummary* v = summary.First(AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->packets, 50);  // from the key frame at 1 s up to 3 s
  EXPECT_NEAR(v->Duration(), 2.0, 0.04 + 1e-6);
}

// ss is set after the input is open, so it is an output start. The copy waits for the key frame at
// 2 s and stops before 2.5 s: 0.5 s at 25 frames per second rounds up to 13 packets. Output times
// count from 1.5 s, so the first is 2 - 1.5 = 0.5 s.
TEST_F(StreamCopyTest, StartTimeAfterTheInputDropsTheBeginning) {
  job.SetOption("vcodec", "copy");
  job.SetOption("acodec", "copy");
  ASSERT_TRUE(job.OpenInput(H264AacMp4()));
  job.SetOption("ss", "1.5");  // after the input: an output start
  job.SetOption("t", "1");
  const std::string out = dir.File("late.mkv");
  EXPECT_EQ(Run(out), "");
  const TMediaSummary summary = Summarize(out);
  const TStreamSummary* v = summary.First(AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(v, nullptr);
  // Copies start at the next key frame (2 s) and end before 1.5 s + 1 s.
  EXPECT_EQ(v->packets, 13);
  EXPECT_EQ(v->keyPackets, 1);
  EXPECT_NEAR(v->firstTime, 0.5, 0.04 + 1e-6);
}

// The size limit is 30000 bytes, but the checks are loose (under 300000 bytes, fewer than 500
// packets). The key point is that stopping early still writes the trailer.
TEST_F(StreamCopyTest, SizeLimitStopsAndStillWritesTheTrailer) {
  job.SetOption("fs", "30000");
  const std::string out = dir.File("limited.mp4");
  EXPECT_EQ(Copy(LongH264AacMkv(), out), "");
  EXPECT_TRUE(job.Finished());
  const TMediaSummary summary = Summarize(out);  // an MP4 without its trailer does not open
  ASSERT_TRUE(summary.opened);
  const TStreamSummary* v = summary.First(AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(v, nullptr);
  EXPECT_GT(v->packets, 0);
  EXPECT_LT(v->packets, 500);
  EXPECT_LT(FileSize(out), 300000);
}

// The same 4 s file is opened twice and joined, so the expected total is 8000000 microseconds. A
// second output is refused while joining, and the refused file must never be created.
TEST_F(StreamCopyTest, JoinedInputsGiveTheSummedDuration) {
  job.SetOption("vcodec", "copy");
  job.SetOption("acodec", "copy");
  ASSERT_TRUE(job.OpenInput(H264AacMp4()));
  ASSERT_TRUE(job.OpenInput(H264AacMp4()));
  const std::string out = dir.File("joined.mkv");
  EXPECT_EQ(job.OpenOutput(out, true), 2);
  EXPECT_TRUE(job.JoinMode());
  EXPECT_NEAR(job.ExpectedTotalDuration(), 8000000, 100000);
  EXPECT_EQ(job.OpenOutput(dir.File("second.mkv")), -1);
  EXPECT_EQ(job.LastErrorText(), "Cannot join more than one output file.");
  EXPECT_EQ(Start(), "");
  EXPECT_TRUE(job.Finished());
  const TMediaSummary in = Summarize(H264AacMp4());
  const TMediaSummary summary = Summarize(out);
  const TStreamSummary* v = summary.First(AVMEDIA_TYPE_VIDEO);
  const TStreamSummary* a = summary.First(AVMEDIA_TYPE_AUDIO);
  ASSERT_TRUE(v && a);
  EXPECT_EQ(v->packets, 2 * in.First(AVMEDIA_TYPE_VIDEO)->packets);
  EXPECT_NEAR(v->Duration(), 8.0, 0.1);
  EXPECT_NEAR(a->Duration(), 8.0, 0.1);
  EXPECT_FALSE(FileExists(dir.File("second.mkv")));
}

// The maps put video from the second input first and the WAV's sound second; shortest ends both at
// 2 s, the WAV's length, and the sound keeps its PCM codec through the copy.
TEST_F(StreamCopyTest, ShortestEndsWithTheFirstInputToEnd) {
  job.SetOption("acodec", "copy");
  ASSERT_TRUE(job.OpenInput(AudioOnlyWav()));  // 2 s
  job.SetOption("vcodec", "copy");
  ASSERT_TRUE(job.OpenInput(H264AacMp4()));  // 4 s
  job.SetOption("vcodec", "copy");
  job.SetOption("acodec", "copy");
  job.SetOption("map", "1.0");
  job.SetOption("map", "0.0");
  job.SetOption("shortest", "1");
  const std::string out = dir.File("shortest.mkv");
  EXPECT_EQ(Run(out), "");
  const TMediaSummary summary = Summarize(out);
  ASSERT_NE(summary.First(AVMEDIA_TYPE_VIDEO), nullptr);
  EXPECT_NEAR(summary.First(AVMEDIA_TYPE_VIDEO)->Duration(), 2.0, 0.2);
  EXPECT_EQ(summary.First(AVMEDIA_TYPE_AUDIO)->codec, AV_CODEC_ID_PCM_S16LE);
}

// The offset and scale are input options: the first time is (1 s + 0) * 2 = 2 s. The ten packets
// at 0.04 s each stretch to 0.08 s, about 0.8 s in all. an drops the sound.
TEST_F(StreamCopyTest, TimestampOffsetScaleAndFrameLimit) {
  job.SetOption("itsoffset", "1");
  job.SetOption("itsscale", "0:2");
  job.SetOption("vframes", "10");
  job.SetOption("vcodec", "copy");
  job.SetOption("an", "1");
  ASSERT_TRUE(job.OpenInput(H264AacMp4()));
  job.SetOption("vcodec", "copy");
  const std::string out = dir.File("offset.mkv");
  EXPECT_EQ(Run(out), "");
  const TMediaSummary summary = Summarize(out);
  const TStreamSummary* v = summary.First(AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->packets, 10);
  // Stream 0 runs at half speed from 2 s on: (1 s offset + pts) * 2.
  EXPECT_NEAR(v->firstTime, 2.0, 0.001);
  EXPECT_NEAR(v->endTime - v->firstTime, 10 * 0.08, 0.05);
}

// The MP4 input stores H.264 with length prefixes; after the filter the raw file must begin with
// the four-byte start code 00 00 00 01.
TEST_F(StreamCopyTest, BitstreamFilterRewritesCopiedPackets) {
  job.SetOption("vcodec", "copy");
  job.SetOption("an", "1");
  ASSERT_TRUE(job.OpenInput(H264AacMp4()));
  job.SetOption("vcodec", "copy");
  job.SetOption("vbsf", "h264_mp4toannexb");
  const std::string out = dir.File("annexb.h264");
  EXPECT_EQ(Run(out), "");
  const std::string data = ReadFile(out);
  ASSERT_GT(data.size(), 4u);
  EXPECT_EQ(data.substr(0, 4), std::string("\0\0\0\1", 4));  // start codes, not lengths
}

// With copyinkf and an output start of 1.5 s, the non-key frames before the key frame at 2 s are
// kept. About 2.5 s at 25 frames per second is well over 50 packets, of which exactly two are key
// frames.
TEST_F(StreamCopyTest, CopyOfInitialNonKeyFrames) {
  job.SetOption("vcodec", "copy");
  job.SetOption("an", "1");
  ASSERT_TRUE(job.OpenInput(H264AacMp4()));
  job.SetOption("vcodec", "copy");
  job.SetOption("ss", "1.5");
  job.SetOption("copyinkf", "1");
  const std::string out = dir.File("nonkey.mkv");
  EXPECT_EQ(Run(out), "");
  const TMediaSummary summary = Summarize(out);
  const TStreamSummary* v = summary.First(AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(v, nullptr);
  // Everything decoded from 1.5 s on (decode order lags by the B-frame delay), not only from
  // the key frame at 2 s.
  EXPECT_GT(v->packets, 50);
  EXPECT_EQ(v->keyPackets, 2);
}

// An FLV file whose 20th picture has the time of the 5th: each FLV tag carries its own time.
std::string FlvWithOneTimeBack(const std::string& path) {
  std::string data = ReadFile(MakeMedia(
      "engine-flv1.flv", "-f lavfi -i testsrc=size=160x120:rate=25 -t 2 -c:v flv1 -q:v 5"));
  size_t at = 13;  // after the file header and the first tag size
  int pictures = 0;
  uint32_t fifthTime = 0;
  // The loop stops before any tag whose full 11-byte header would run past the end of the data.
  while (at + 11 <= data.size()) {
    const auto byte = [&](size_t i) { return uint32_t(uint8_t(data[at + i])); };
    const uint32_t size = byte(1) << 16 | byte(2) << 8 | byte(3);
    if (byte(0) == 9 && ++pictures == 5) fifthTime = byte(4) << 16 | byte(5) << 8 | byte(6);
    if (byte(0) == 9 && pictures == 20) {
      data[at + 4] = char(fifthTime >> 16);
      data[at + 5] = char(fifthTime >> 8);
      data[at + 6] = char(fifthTime);
      break;
    }
    at += 11 + size + 4;
  }
  EXPECT_EQ(pictures, 20);
  WriteFile(path, data);
  return path;
}

// A copied stream with one time that goes back is mended with a warning, not given up: every
// packet reaches the output, in muxers that take equal times and in those that do not.
TEST_F(StreamCopyTest, OneBadTimeDoesNotEndTheCopy) {
  const std::string source = FlvWithOneTimeBack(dir.File("back.flv"));
  for (const char* name : {"mended.mkv", "mended.flv", "mended.avi"}) {
    SCOPED_TRACE(name);
    job.ResetJob();
    terminated = 0;
    log.Clear();
    job.SetOption("vcodec", "copy");
    ASSERT_TRUE(job.OpenInput(source)) << job.LastErrorText();
    ASSERT_EQ(Run(dir.File(name)), "");
    EXPECT_TRUE(log.Contains(llWarning, "does not move on")) << name;
    const TMediaSummary out = Summarize(dir.File(name));
    ASSERT_NE(out.First(AVMEDIA_TYPE_VIDEO), nullptr);
    EXPECT_EQ(out.First(AVMEDIA_TYPE_VIDEO)->packets, 50);
  }
}

}  // namespace
}  // namespace marten::test
