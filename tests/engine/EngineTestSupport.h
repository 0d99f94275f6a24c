// Shared pieces of the engine tests: a fixture with a reset job and a log capture, and media.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/MainThreadQueue.h"
#include "codec/CodecLoader.h"
#include "codec/CodecLogger.h"
#include "engine/TranscodeJob.h"
#include "support/LogCapture.h"
#include "support/TestMedia.h"

namespace marten::test {

// Loads the engine's libraries, makes this thread the main thread and resets a job.
class JobTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Applies an option and returns the refusal text, or "" when it was accepted.
  std::string Refusal(const std::string& name, const std::string& value);

  TCustomTranscodeJob job;
  TLogCapture log;
};

using TOptionList = std::vector<std::pair<std::string, std::string>>;

// A reset job, a temporary folder, and one input converted into one output.
class ConvertTest : public JobTest {
 protected:
  // Options given after the input act on the output. The job's error text: "" when it ended
  // well, or the opening failure.
  std::string Convert(const std::string& input, const std::string& output,
                      const TOptionList& options);
  TempDir dir;
};

}  // namespace marten::test

namespace marten::test {

// What a media file holds, read back with the demuxer.
struct TStreamSummary {
  AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
  AVCodecID codec = AV_CODEC_ID_NONE;
  int packets = 0;
  int keyPackets = 0;
  double firstTime = 0;  // seconds, smallest presentation time
  double endTime = 0;    // seconds, largest presentation time plus duration
  int width = 0, height = 0;
  int sampleRate = 0, channels = 0;
  double Duration() const { return endTime - firstTime; }
};
struct TMediaSummary {
  bool opened = false;
  std::string format;
  std::vector<TStreamSummary> streams;
  const TStreamSummary* First(AVMediaType type) const;
  int Count(AVMediaType type) const;
};
TMediaSummary Summarize(const std::string& path);

// The decoded pictures of a file's first video stream (at most maxFrames); each picture's pts
// is its best-effort time in its time_base.
std::vector<AVFramePtr> DecodeVideo(const std::string& path, int maxFrames = 1 << 30);
inline double Seconds(const AVFrame* f) {
  return f->pts == AV_NOPTS_VALUE ? 0 : f->pts * av_q2d(f->time_base);
}
// The first audio stream decoded to interleaved float samples.
struct TDecodedAudio {
  int sampleRate = 0;
  int channels = 0;
  std::vector<float> samples;  // interleaved
  double firstTime = 0;        // seconds, the first frame's time
  int64_t Frames() const { return channels ? int64_t(samples.size()) / channels : 0; }
  double Seconds() const { return sampleRate ? double(Frames()) / sampleRate : 0; }
};
TDecodedAudio DecodeAudio(const std::string& path);

// A luma sample of a decoded picture.
inline int Luma(const AVFrame* f, int x, int y) {
  return f->data[0][y * f->linesize[0] + x];
}

// Small generated clips (cached per build).
std::string H264AacMkv();      // 4 s, 160x120 at 25 fps, key frame every second, AAC stereo
std::string H264AacMp4();      // the same in MP4
std::string LongH264AacMkv();  // 20 s of the same
std::string AudioOnlyWav();    // 2 s PCM stereo 44100 Hz

}  // namespace marten::test
