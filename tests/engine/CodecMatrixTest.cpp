// Every video codec of the option builder's list and every audio encoder of the settings
// dialog encodes through a job into a file the probe reads back; so do the disc targets.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "probe/MediaProbe.h"

namespace marten::test {
namespace {

// 10 pictures of 176x144 at 25 frames/s and 0.4 s of stereo sound at 44100 Hz.
std::string MatrixSource() {
  // Lossless ffv1 video and PCM sound, so every encoder starts from unaltered input.
  return MakeMedia("engine-matrix.mkv",
                   "-f lavfi -i testsrc=size=176x144:rate=25 -f lavfi -i "
                   "sine=frequency=440:sample_rate=44100 -ac 2 -t 0.4 -c:v ffv1 -c:a pcm_s16le");
}

using TOptions = std::vector<std::pair<std::string, std::string>>;

// The fixture's single job and temporary directory serve every row of each table.
class CodecMatrixTest : public JobTest {
 protected:
  // Converts the source with options given before and after opening it; "" when it worked.
  std::string Convert(const std::string& output, const TOptions& before, const TOptions& after) {
    // The same job is reused for each row, so it is reset before every conversion.
    job.ResetJob();
    // Options in before are set ahead of OpenInput; every call here passes none.
    for (const auto& [n, v] : before) job.SetOption(n, v);
    if (!job.OpenInput(MatrixSource())) return "input: " + job.LastErrorText();
    // Codec, format and size options go here, between opening the input and the output.
    for (const auto& [n, v] : after) job.SetOption(n, v);
    // OpenOutput reports failure as a negative number, while OpenInput returns false.
    if (job.OpenOutput(output) < 0) return "output: " + job.LastErrorText();
    job.StartJob(false);
    return job.ErrorText();
  }
  // The codec of the probe's first stream of a kind.
  static AVCodecID CodecOf(TMediaProbe& probe, AVMediaType type) {
    const int index =
        type == AVMEDIA_TYPE_VIDEO ? probe.FirstVideoStreamIndex() : probe.FirstAudioStreamIndex();
    // A missing stream of the kind yields AV_CODEC_ID_NONE, so the comparison fails instead of
    // indexing with -1.
    return index < 0 ? AV_CODEC_ID_NONE : probe.FormatContext()->streams[index]->codecpar->codec_id;
  }
  TempDir dir;
};

TEST_F(CodecMatrixTest, EveryVideoCodec) {
  const struct {
    const char* codec;
    const char* file;
    AVCodecID id;
    TOptions options;
    // The defaults match the source's 176 x 144. Only the DV row differs: it asks for 720 x 576
    // through "s", because DV allows only fixed frame sizes.
    int width = 176, height = 144;
  } cases[] = {
      {"mpeg4", "mpeg4.avi", AV_CODEC_ID_MPEG4, {}},
      {"libxvid", "xvid.avi", AV_CODEC_ID_MPEG4, {}},
      {"mpeg1video", "m1v.mpg", AV_CODEC_ID_MPEG1VIDEO, {}},
      {"mpeg2video", "m2v.mpg", AV_CODEC_ID_MPEG2VIDEO, {}},
      {"msmpeg4", "msmpeg4.avi", AV_CODEC_ID_MSMPEG4V3, {}},
      {"msmpeg4v1", "msmpeg4v1.avi", AV_CODEC_ID_MSMPEG4V2, {}},  // its substitute
      {"msmpeg4v2", "msmpeg4v2.avi", AV_CODEC_ID_MSMPEG4V2, {}},
      {"huffyuv", "huffyuv.avi", AV_CODEC_ID_HUFFYUV, {}},
      {"dvvideo", "dv.dv", AV_CODEC_ID_DVVIDEO, {{"s", "720x576"}}, 720, 576},
      {"rawvideo", "raw.nut", AV_CODEC_ID_RAWVIDEO, {}},
      // Containers file H.263+ as H.263 and lossless JPEG as motion JPEG, whose decoders read them.
      {"h263p", "h263p.mov", AV_CODEC_ID_H263, {}},
      {"h263", "h263.3gp", AV_CODEC_ID_H263, {}},
      {"rv10", "rv10.rm", AV_CODEC_ID_RV10, {}},
      {"rv20", "rv20.rm", AV_CODEC_ID_RV20, {}},
      {"ljpeg", "ljpeg.avi", AV_CODEC_ID_MJPEG, {}},
      {"mjpeg", "mjpeg.avi", AV_CODEC_ID_MJPEG, {}},
      {"svq1", "svq1.mov", AV_CODEC_ID_SVQ1, {}},
      {"zlib", "zlib.avi", AV_CODEC_ID_ZLIB, {}},
      {"wmv1", "wmv1.wmv", AV_CODEC_ID_WMV1, {}},
      {"wmv2", "wmv2.wmv", AV_CODEC_ID_WMV2, {}},
      {"wmv3", "wmv3.wmv", AV_CODEC_ID_WMV2, {}},  // its substitute
      {"flv", "flv.flv", AV_CODEC_ID_FLV1, {}},
      {"libx264", "x264.mp4", AV_CODEC_ID_H264, {{"vpre", "libx264-mp4"}}},
      {"libx264", "x264.m4v", AV_CODEC_ID_H264, {{"f", "ipod"}, {"vpre", "libx264-ipod"}}},
      {"libx264", "x264psp.mp4", AV_CODEC_ID_H264, {{"vpre", "libx264-psp"}}},
      {"libx264", "x264ps3.mp4", AV_CODEC_ID_H264, {{"vpre", "libx264-ps3"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.codec) + " " + c.file);
    // "an" drops the sound, so only the video encoder under test runs. The row's own options are
    // appended after the codec, including presets and a forced ipod format.
    TOptions after = {{"vcodec", c.codec}, {"an", "1"}};
    after.insert(after.end(), c.options.begin(), c.options.end());
    const std::string out = dir.File(c.file);
    ASSERT_EQ(Convert(out, {}, after), "");
    TMediaProbe probe;
    ASSERT_TRUE(probe.LoadFile(out)) << probe.LastError();
    EXPECT_EQ(CodecOf(probe, AVMEDIA_TYPE_VIDEO), c.id);
    TVideoStreamInfo v;
    probe.GetVideoStreamInfo(-1, v);
    EXPECT_EQ(v.Width, c.width);
    EXPECT_EQ(v.Height, c.height);
    // Only the ratio is checked, so 25/1 and any equal fraction pass.
    EXPECT_NEAR(double(v.FrameRateNum) / v.FrameRateDen, 25.0, 0.01);
  }
}

TEST_F(CodecMatrixTest, EveryAudioEncoder) {
  const struct {
    const char* codec;
    const char* file;
    AVCodecID id;
    // The defaults match the source's 44100 Hz stereo. Encoders limited to other layouts, such as
    // AMR and GSM at 8000 Hz mono, name theirs in the row.
    int rate = 44100, channels = 2;
  } cases[] = {
      {"libmp3lame", "a.mp3", AV_CODEC_ID_MP3},
      {"vorbis", "a.ogg", AV_CODEC_ID_VORBIS},
      {"mp2", "a.mp2", AV_CODEC_ID_MP2},
      {"libfaac", "a.m4a", AV_CODEC_ID_AAC},
      {"ac3", "a.ac3", AV_CODEC_ID_AC3},
      {"flac", "a.flac", AV_CODEC_ID_FLAC},
      {"alac", "alac.m4a", AV_CODEC_ID_ALAC},
      {"libopencore_amrnb", "a.amr", AV_CODEC_ID_AMR_NB, 8000, 1},
      {"libamr_nb", "amr.3gp", AV_CODEC_ID_AMR_NB, 8000, 1},
      {"adpcm_swf", "a.flv", AV_CODEC_ID_ADPCM_SWF},
      {"adpcm_yamaha", "a.mmf", AV_CODEC_ID_ADPCM_YAMAHA, 22050, 1},
      {"pcm_s8", "s8.au", AV_CODEC_ID_PCM_S8},
      {"pcm_s16be", "s16.aiff", AV_CODEC_ID_PCM_S16BE},
      {"pcm_s24be", "s24.aiff", AV_CODEC_ID_PCM_S24BE},
      {"pcm_s32be", "s32.aiff", AV_CODEC_ID_PCM_S32BE},
      {"pcm_f32be", "f32.au", AV_CODEC_ID_PCM_F32BE},
      {"pcm_f64be", "f64.au", AV_CODEC_ID_PCM_F64BE},
      {"pcm_alaw", "alaw.wav", AV_CODEC_ID_PCM_ALAW},
      {"pcm_mulaw", "mulaw.wav", AV_CODEC_ID_PCM_MULAW},
      {"adpcm_ima_qt", "ima.aiff", AV_CODEC_ID_ADPCM_IMA_QT},
      {"libgsm", "a.gsm", AV_CODEC_ID_GSM, 8000, 1},
      {"pcm_s16le", "s16le.wav", AV_CODEC_ID_PCM_S16LE},
      {"pcm_u16le", "u16le.nut", AV_CODEC_ID_PCM_U16LE},
      {"adpcm_ms", "ms.wav", AV_CODEC_ID_ADPCM_MS},
      {"adpcm_ima_wav", "imawav.wav", AV_CODEC_ID_ADPCM_IMA_WAV},
      {"wmav1", "a1.wma", AV_CODEC_ID_WMAV1},
      {"wmav2", "a2.wma", AV_CODEC_ID_WMAV2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.codec) + " " + c.file);
    const std::string out = dir.File(c.file);
    // "vn" drops the video. "ar" and "ac" request the row's rate and channels, which the probe
    // must then report back.
    ASSERT_EQ(Convert(out, {},
                      {{"vn", "1"},
                       {"acodec", c.codec},
                       {"ar", std::to_string(c.rate)},
                       {"ac", std::to_string(c.channels)}}),
              "");
    TMediaProbe probe;
    ASSERT_TRUE(probe.LoadFile(out)) << probe.LastError();
    EXPECT_EQ(CodecOf(probe, AVMEDIA_TYPE_AUDIO), c.id);
    TAudioStreamInfo a;
    probe.GetAudioStreamInfo(-1, a);
    EXPECT_EQ(a.SampleRate, c.rate);
    EXPECT_EQ(a.Channels, c.channels);
    // The source lasts 0.4 s, so more than 0.3 s decoded shows the file holds the sound itself and
    // not just headers.
    EXPECT_GT(DecodeAudio(out).Seconds(), 0.3);
  }
}

// The target option alone chooses the container, both codecs and the frame size; the rows check
// all of these.
TEST_F(CodecMatrixTest, DiscTargets) {
  const struct {
    const char* target;
    const char* file;
    const char* format;
    int width, height;
    AVCodecID video, audio;
  } cases[] = {
      {"pal-vcd", "vcd.mpg", "mpeg", 352, 288, AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MP2},
      {"pal-svcd", "svcd.mpg", "mpeg", 480, 576, AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MP2},
      {"pal-dvd", "dvd.mpg", "mpeg", 720, 576, AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_AC3},
      {"ntsc-dvd", "ntsc.mpg", "mpeg", 720, 480, AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_AC3},
      {"pal-dv", "dv.dv", "dv", 720, 576, AV_CODEC_ID_DVVIDEO, AV_CODEC_ID_PCM_S16LE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const std::string out = dir.File(c.file);
    ASSERT_EQ(Convert(out, {}, {{"target", c.target}}), "");
    TMediaProbe probe;
    ASSERT_TRUE(probe.LoadFile(out)) << probe.LastError();
    // rfind with position 0 tests for a prefix, so a reported name that begins with the expected
    // one also passes.
    EXPECT_EQ(probe.FormatName().rfind(c.format, 0), 0u) << probe.FormatName();
    EXPECT_EQ(CodecOf(probe, AVMEDIA_TYPE_VIDEO), c.video);
    EXPECT_EQ(CodecOf(probe, AVMEDIA_TYPE_AUDIO), c.audio);
    TVideoStreamInfo v;
    probe.GetVideoStreamInfo(-1, v);
    EXPECT_EQ(v.Width, c.width);
    EXPECT_EQ(v.Height, c.height);
  }
}

}  // namespace
}  // namespace marten::test
