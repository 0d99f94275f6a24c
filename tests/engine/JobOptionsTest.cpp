/*
 * Checks how a TCustomTranscodeJob takes ffmpeg-style options. SetOption and the typed setters
 * write into the structure returned by Options(), into the codec parameter defaults, or into the
 * codec logger's level. Refusal, from the shared test support, gives the text of a refused option,
 * or an empty string when the option was taken. Refused values leave the stored options unchanged,
 * and ResetJob brings every value back to its default.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "EngineTestSupport.h"
#include "codec/CodecUtils.h"

namespace marten::test {
namespace {

using JobOptionsTest = JobTest;

// Shared by the croptop and cropbottom refusals; the text contains a line break.
const char kVerticalCrop[] =
    "Vertical crop dimensions are outside the range of the original image.\nRemember to crop "
    "first and scale second.";
const char kHorizontalCrop[] =
    "Horizontal crop dimensions are outside the range of the original image.\nRemember to crop "
    "first and scale second.";

TEST_F(JobOptionsTest, RefusalTexts) {
  const struct {
    const char* name;
    const char* value;
    const char* text;
  } cases[] = {
      {"threads", "4", "TODO: option - threads"},
      {"padtop", "10", "Please use vfilters=pad"},
      {"padbottom", "10", "Please use vfilters=pad"},
      {"padleft", "10", "Please use vfilters=pad"},
      {"padright", "10", "Please use vfilters=pad"},
      {"padcolor", "000000", "Please use vfilters=pad"},
      {"pass", "3", "pass number can be only 1 or 2"},
      {"pass", "x", "'x' is not a valid integer value"},
      {"qscale", "0", "qscale must be > 0.0 and <= 255"},
      {"qscale", "255.5", "qscale must be > 0.0 and <= 255"},
      {"qscale", "abc", "'abc' is not a valid floating point value"},
      {"aspect", "16:0", "Incorrect aspect ratio specification."},
      {"aspect", "wide", "Incorrect aspect ratio specification."},
      {"croptop", "10", kVerticalCrop},
      {"cropbottom", "10", kVerticalCrop},
      {"cropleft", "10", kHorizontalCrop},
      {"cropright", "10", kHorizontalCrop},
      {"itsscale", "20:1.5", "stream index over MAX_STREAMS(20)"},
      {"itsscale", "-1:1.5", "stream index over MAX_STREAMS(20)"},
      {"metadata", "title", "Missing ="},
      {"intra_matrix", "1,2,3", "Syntax error in matrix \"1,2,3\" at coeff 2"},
      {"inter_matrix", "4", "Syntax error in matrix \"4\" at coeff 0"},
      {"r", "fast", "Incorrect frame rate"},
      {"s", "huge", "Incorrect frame size"},
      {"pix_fmt", "nonsense", "Unknown pixel format requested: nonsense"},
      {"vtag", "abc", "video tag parameter must be 4 chars"},
      {"atag", "abcde", "audio tag parameter must be 4 chars"},
      {"stag", "", "subtitle tag parameter must be 4 chars"},
      {"t", "xyz", "Invalid duration specification for t: xyz"},
      {"ss", "1:x", "Invalid duration specification for ss: 1:x"},
      {"timestamp", "bogus", "Invalid date specification for timestamp: bogus"},
      {"streamid", "3",
       "Invalid value \"3\" for option \"streamid\", required syntax is \"index:value\""},
      {"streamid", ":5",
       "Invalid value \":5\" for option \"streamid\", required syntax is \"index:value\""},
      {"streamid",
       "2:", "Invalid value \"2:\" for option \"streamid\", required syntax is \"index:value\""},
      {"vbsf", " nosuchfilter ", "Unknown bitstream filter nosuchfilter"},
      {"newvideo", "", "At least one output file must be specified"},
      {"newaudio", "", "At least one output file must be specified"},
      {"newsubtitle", "", "At least one output file must be specified"},
      {"vhook", "/nonexistent/hook.so", "Failed to add video hook function: /nonexistent/hook.so"},
      {"target", "pal-foo", "Unknown target type"},
      {"target", "foo", "frame_rate is invalid."},
      {"vpre", "no-such-preset", "Preset \"no-such-preset\" not found"},
      {"vframes", "1.5", "'1.5' is not a valid integer value"},
      {"fs", "10k", "'10k' is not a valid integer value"},
      {"adrift_threshold", "x", "'x' is not a valid floating point value"},
  };
  for (const auto& c : cases) {
    // The name and value are streamed into the failure message so a failed row can be identified.
    EXPECT_EQ(Refusal(c.name, c.value), c.text) << c.name << "=" << c.value;
  }
}

TEST_F(JobOptionsTest, AcceptedAndIgnoredNamesOnlyLog) {
  // These names are accepted without any effect; each one only logs a "Do nothing" line at info
  // level.
  for (const char* name : {"L", "h", "version", "formats", "codecs", "bsfs", "protocols", "filters",
                           "i", "y", "benchmark"}) {
    EXPECT_EQ(Refusal(name, "x"), "");
    EXPECT_TRUE(log.Contains(llInfo, std::string("Do nothing: option - ") + name)) << name;
  }
  EXPECT_EQ(Refusal("timelimit", "10"), "");
  EXPECT_TRUE(log.Contains(llWarning, "Warning: -timelimit not implemented on Windows"));
}

TEST_F(JobOptionsTest, UnknownNameIsIgnoredWithoutMessage) {
  // The log is cleared first so the empty check sees only what this option produced.
  log.Clear();
  EXPECT_EQ(Refusal("no_such_option", "1"), "");
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(JobOptionsTest, VideoCodecCopyThenName) {
  job.SetOption("vcodec", "copy");
  EXPECT_TRUE(job.Options().codec[skVideo].copy);
  EXPECT_EQ(job.Options().codec[skVideo].name, "");
  job.SetOption("vcodec", "mpeg4");
  // Naming a codec after copy keeps the copy flag set.
  EXPECT_TRUE(job.Options().codec[skVideo].copy);
  EXPECT_EQ(job.Options().codec[skVideo].name, "mpeg4");
  // Choosing copy again clears the name given before it.
  job.SetOption("vcodec", "copy");  // an earlier name is dropped
  EXPECT_EQ(job.Options().codec[skVideo].name, "");
  job.SetOption("acodec", "libmp3lame");
  // Subtitle copy and the audio codec are set independently of the video settings.
  job.SetOption("scodec", "copy");
  EXPECT_EQ(job.Options().codec[skAudio].name, "libmp3lame");
  EXPECT_FALSE(job.Options().codec[skAudio].copy);
  EXPECT_TRUE(job.Options().codec[skSubtitle].copy);
}

TEST_F(JobOptionsTest, AspectForms) {
  job.SetOption("aspect", "16:9");
  EXPECT_FLOAT_EQ(job.Options().frameAspect, 16.0f / 9);
  job.SetOption("aspect", "1.7777");
  EXPECT_FLOAT_EQ(job.Options().frameAspect, 1.7777f);
  EXPECT_NE(Refusal("aspect", "4:0"), "");
  // The refused "4:0" leaves the earlier 1.7777 in place.
  EXPECT_FLOAT_EQ(job.Options().frameAspect, 1.7777f);  // a refusal changes nothing
}

TEST_F(JobOptionsTest, CropBandsNeedAFrameSize) {
  // A value of 0 is ignored, even before a frame size exists.
  EXPECT_EQ(Refusal("croptop", "0"), "");  // not above 0: nothing happens
  EXPECT_EQ(job.Options().cropTop, 0);
  // A band above 0 with no frame size set is refused and nothing is stored.
  EXPECT_EQ(Refusal("croptop", "10"), kVerticalCrop);
  EXPECT_EQ(job.Options().cropTop, 0);

  job.SetOption("s", "640x480");
  job.SetOption("croptop", "10");
  job.SetOption("cropleft", "20");
  EXPECT_EQ(job.Options().cropTop, 10);
  // The height becomes 480 − 10 = 470; the cropleft below likewise gives a width of 640 − 20 =
  // 620.
  EXPECT_EQ(job.Options().frameHeight, 470);
  EXPECT_EQ(job.Options().cropLeft, 20);
  EXPECT_EQ(job.Options().frameWidth, 620);
  EXPECT_TRUE(log.Contains(llWarning, "CropTop is deprecated in favor of the crop avfilter"));
  EXPECT_TRUE(log.Contains(llWarning, "CropLeft is deprecated in favor of the crop avfilter"));
  // A band equal to the remaining height or width is refused, because it would leave no picture.
  EXPECT_EQ(Refusal("cropbottom", "470"), kVerticalCrop);
  EXPECT_EQ(Refusal("cropright", "620"), kHorizontalCrop);
  // The zero bands leave top and left unchanged: the height becomes 480 − 10 − 2 = 468.
  job.SetCropBands(0, 2, 0, 4);
  EXPECT_EQ(job.Options().cropBottom, 2);
  EXPECT_EQ(job.Options().cropRight, 4);
  EXPECT_EQ(job.Options().frameHeight, 468);
}

TEST_F(JobOptionsTest, MatricesStreamScalesMetadataAndMaps) {
  std::string text;
  // Builds 64 values followed by two extras, ",77,88"; the check below reads the 64th value.
  for (int i = 1; i <= 64; ++i) text += std::to_string(i) + (i < 64 ? "," : ",77,88");
  job.SetOption("intra_matrix", text);
  ASSERT_TRUE(job.Options().intraMatrix.has_value());
  EXPECT_EQ((*job.Options().intraMatrix)[63], 64);
  EXPECT_FALSE(job.Options().interMatrix.has_value());

  // Index 19 is the highest one accepted, one below the limit of 20.
  job.SetOption("itsscale", "19:2.5");
  EXPECT_FLOAT_EQ(job.Options().inputTsScale[19], 2.5f);

  // The option splits at its first '=' only, so the value keeps "a=b".
  job.SetOption("metadata", "title=a=b");
  job.AddMetadata("comment", "x=y");  // the setter does not split
  ASSERT_EQ(job.Options().metadata.size(), 2u);
  EXPECT_EQ(job.Options().metadata[0], std::make_pair(std::string("title"), std::string("a=b")));
  EXPECT_EQ(job.Options().metadata[1].first, "comment");

  // The form "0.1:0.0" stores stream 1 with sync stream 0 of file 0.
  job.SetOption("map", "0.1:0.0");
  job.SetOption("map_meta_data", "0:1");
  ASSERT_EQ(job.Options().streamMaps.size(), 1u);
  EXPECT_EQ(job.Options().streamMaps[0].stream, 1);
  EXPECT_EQ(job.Options().streamMaps[0].syncStream, 0);
  EXPECT_EQ(job.Options().metaDataMaps[0].inFile, 1);

  job.SetOption("streamid", "2:301");
  EXPECT_EQ(job.Options().streamIds[2], 301);
  // Stream ids share the limit of 20, so index 20 is refused.
  EXPECT_NE(Refusal("streamid", "20:1"), "");
}

TEST_F(JobOptionsTest, TableLimitsAreRefused) {
  // Fills the map table exactly to its limit; the next map is refused and the size stays at the
  // limit.
  for (int i = 0; i < kMaxStreamMaps; ++i) job.SetOption("map", "0.0");
  EXPECT_NE(Refusal("map", "0.0"), "");
  EXPECT_EQ(job.Options().streamMaps.size(), static_cast<size_t>(kMaxStreamMaps));
  for (int i = 0; i < kMaxMetaDataMaps; ++i) job.SetOption("map_meta_data", "0:0");
  EXPECT_NE(Refusal("map_meta_data", "0:0"), "");
}

TEST_F(JobOptionsTest, ValuesOfFilesTimesAndFlags) {
  // Durations are stored in microseconds, and ExpectedTotalDuration follows the recording time.
  job.SetOption("t", "00:00:10");
  EXPECT_EQ(job.Options().recordingTimeUs, 10000000);
  EXPECT_EQ(job.ExpectedTotalDuration(), 10000000);
  job.SetOption("ss", "1.5");
  EXPECT_EQ(job.Options().startTimeUs, 1500000);
  job.SetOption("timestamp", "1970-01-01 00:00:02.6Z");
  // The 2.6 s timestamp is stored as 3 whole seconds.
  EXPECT_EQ(job.Options().recordingTimestamp, 3);
  job.SetOption("f", "pgmyuv");
  EXPECT_EQ(job.Options().format, "image2");
  EXPECT_TRUE(job.Options().pgmyuvCompat);
  EXPECT_TRUE(log.Contains(llInfo, "pgmyuv format is deprecated, use image2"));
  // copyts is a flag, so even "0" sets it. shortest reads its value instead: "0" is false and ""
  // is true.
  job.SetOption("copyts", "0");  // a flag: the value is not read
  EXPECT_TRUE(job.Options().copyTimestamps);
  job.SetOption("shortest", "0");
  EXPECT_FALSE(job.Options().shortest);
  job.SetOption("shortest", "");
  EXPECT_TRUE(job.Options().shortest);
  // Values not above 0 are ignored, leaving 44100 Hz and 2 channels.
  job.SetOption("ar", "0");  // ignored unless above 0
  job.SetOption("ac", "-1");
  EXPECT_EQ(job.Options().sampleRate, 44100);
  EXPECT_EQ(job.Options().channels, 2);
  job.SetOption("r", "ntsc");
  EXPECT_EQ(job.Options().frameRateNum, 30000);
  EXPECT_EQ(job.Options().frameRateDen, 1001);
  job.SetOption("s", "cif");
  EXPECT_EQ(job.Options().frameWidth, 352);
  job.SetOption("pix_fmt", "yuv422p");
  EXPECT_EQ(job.Options().pixelFormat, AV_PIX_FMT_YUV422P);
  job.SetOption("sample_fmt", "nonsense");
  // An unknown sample format is stored as -1 rather than refused.
  EXPECT_EQ(job.Options().sampleFormat, -1);
  job.SetOption("sample_fmt", "fltp");
  EXPECT_EQ(job.Options().sampleFormat, AV_SAMPLE_FMT_FLTP);
  job.SetOption("vtag", "XVID");
  // The tag packs the four characters little-endian: 'X' (0x58) is the low byte and 'D' (0x44) the
  // high byte, giving 0x44495658.
  EXPECT_EQ(job.Options().codecTag[skVideo], 0x44495658u);
  job.SetOption("vbsf", "dump_extra=freq=keyframe");
  // An empty filter name, and an empty value, add nothing to the list.
  job.SetOption("absf", "=ignored");
  job.SetOption("sbsf", "");
  // The old name is stored under its current name, mjpegadump.
  job.SetOption("absf", "mjpega_dump_header");  // renamed since
  EXPECT_EQ(job.Options().bitstreamFilters[skVideo],
            std::vector<std::string>{"dump_extra=freq=keyframe"});
  EXPECT_EQ(job.Options().bitstreamFilters[skAudio], std::vector<std::string>{"mjpegadump"});
  EXPECT_TRUE(job.Options().bitstreamFilters[skSubtitle].empty());
  // An empty vstats value gives a default file name in the current directory starting with
  // "vstats_".
  job.SetOption("vstats", "");
  const std::string stats = job.Options().vstatsFileName;
  EXPECT_EQ(stats.rfind(std::filesystem::current_path().string() + "/vstats_", 0), 0u) << stats;
  job.SetOption("vstats_file", "/tmp/stats.log");
  EXPECT_EQ(job.Options().vstatsFileName, "/tmp/stats.log");
}

TEST_F(JobOptionsTest, ListsAndLogLevel) {
  // "list" logs the known names and leaves the format unset, at -1.
  job.SetOption("pix_fmt", "list");
  job.SetOption("sample_fmt", "list");
  EXPECT_TRUE(log.Contains(llInfo, "yuv420p"));
  EXPECT_TRUE(log.Contains(llInfo, "fltp"));
  EXPECT_EQ(job.Options().pixelFormat, -1);
  job.SetOption("loglevel", "WARNING");
  EXPECT_EQ(TCodecLogger::Instance().LogLevel(), llWarning);
  // A numeric level is also accepted; 48 gives llDebug.
  job.SetOption("loglevel", "48");
  EXPECT_EQ(TCodecLogger::Instance().LogLevel(), llDebug);
  EXPECT_EQ(Refusal("loglevel", "loud"), "Invalid loglevel \"loud\"");
}

TEST_F(JobOptionsTest, BitrateWarningAndGenericOptions) {
  // A bitrate of 500 draws the low-bitrate warning; the 128000 and 2000000 below do not.
  job.SetOption("b", "500");
  EXPECT_TRUE(log.Contains(llWarning,
                           "WARNING: The bitrate parameter is set too low. It takes "
                           "bits/s as argument, not kbits/s"));
  log.Clear();
  job.SetOption("ab", "128000");
  job.SetOption("vb", "2000000");
  EXPECT_FALSE(log.Contains("bitrate parameter"));
  // The audio and video bitrates land in the per-type codec defaults rather than in Options().
  EXPECT_EQ(job.CodecOptionDefaults()->CodecSet(AVMEDIA_TYPE_AUDIO)->bit_rate, 128000);
  EXPECT_EQ(job.CodecOptionDefaults()->CodecSet(AVMEDIA_TYPE_VIDEO)->bit_rate, 2000000);
  job.SetOption("b", "12abc");  // refused by the parameter set: no warning, nothing raised
  EXPECT_FALSE(log.Contains("bitrate parameter"));
  EXPECT_TRUE(log.Contains(llError, "Invalid value \"12abc\" for option \"b\""));
  // Generic codec parameters also go to the defaults; "g" sets the video gop_size.
  job.SetIntParameter("g", 12);
  EXPECT_EQ(job.CodecOptionDefaults()->CodecSet(AVMEDIA_TYPE_VIDEO)->gop_size, 12);
}

TEST_F(JobOptionsTest, DirectSetters) {
  job.SetStartTime(5000000);
  // kNoTimestamp is ignored by SetStartTime, so the earlier 5 s stays.
  job.SetStartTime(kNoTimestamp);
  EXPECT_EQ(job.Options().startTimeUs, 5000000);
  // For the recording time, kNoTimestamp makes the expected duration -1.
  job.SetRecordingTime(kNoTimestamp);
  EXPECT_EQ(job.ExpectedTotalDuration(), -1);
  job.SetRecordingTime(7000000);
  EXPECT_EQ(job.Options().recordingTimeUs, 7000000);
  EXPECT_EQ(job.ExpectedTotalDuration(), 7000000);
  job.SetProgramId(3);
  // A negative program id is ignored, keeping 3.
  job.SetProgramId(-1);
  EXPECT_EQ(job.Options().programId, 3);
  // A negative volume results in 256.
  job.SetVolume(-5);
  EXPECT_EQ(job.Options().volume, 256);
  job.SetVolume(512);
  EXPECT_EQ(job.Options().volume, 512);
  // A delay of 0 and a preload of -1 result in 0.7 and 0.5.
  job.SetMuxDelay(0);
  job.SetMuxPreload(-1);
  EXPECT_FLOAT_EQ(job.Options().muxDelay, 0.7f);
  EXPECT_FLOAT_EQ(job.Options().muxPreload, 0.5f);
  job.SetMuxDelay(1.5f);
  EXPECT_FLOAT_EQ(job.Options().muxDelay, 1.5f);
  job.SetVideoCodec("");
  job.SetAudioCodec("aac");
  job.SetSubtitleCodec("copy");
  EXPECT_EQ(job.Options().codec[skVideo].name, "");
  EXPECT_EQ(job.Options().codec[skAudio].name, "aac");
  EXPECT_TRUE(job.Options().codec[skSubtitle].copy);
  // An empty tag stores 0; a four-character tag stores a nonzero code.
  job.SetVideoTag("");
  job.SetAudioTag("mp4a");
  EXPECT_EQ(job.Options().codecTag[skVideo], 0u);
  EXPECT_NE(job.Options().codecTag[skAudio], 0u);
  job.SetSampleRate(0);
  job.SetChannels(6);
  EXPECT_EQ(job.Options().sampleRate, 44100);
  EXPECT_EQ(job.Options().channels, 6);
  // An empty filter string is followed by a real one, which is stored as given.
  job.SetFilters("");
  job.SetFilters("pad=320:240:10:0");
  EXPECT_EQ(job.Options().videoFilters, "pad=320:240:10:0");
  job.SetVerbosity(-1);
  job.SetAudioSync(1);
  job.SetVideoSync(2);
  EXPECT_EQ(job.Options().verbosity, -1);
  EXPECT_EQ(job.Options().audioSync, 1);
  EXPECT_EQ(job.Options().videoSync, 2);
  job.SetPreviewFlags(3);
  EXPECT_EQ(job.PreviewFlags(), 3);
  job.SetFrameSize("320x240");
  job.SetFrameRate("25");
  job.SetAspect("4:3");
  job.SetFormat("mp4");
  EXPECT_EQ(job.Options().frameWidth, 320);
  EXPECT_EQ(job.Options().frameRateNum, 25);
  EXPECT_FLOAT_EQ(job.Options().frameAspect, 4.0f / 3);
  EXPECT_EQ(job.Options().format, "mp4");
}

TEST_F(JobOptionsTest, ResetRestoresDefaults) {
  job.SetOption("vcodec", "mpeg4");
  job.SetOption("g", "12");
  // 63 commas give 64 empty entries. Whatever the parser makes of them, no matrix remains after
  // the reset.
  job.SetOption("intra_matrix", std::string(63, ','));
  job.SetRecordingTime(1000);
  job.ResetJob();
  EXPECT_EQ(job.Options().codec[skVideo].name, "");
  EXPECT_FALSE(job.Options().intraMatrix.has_value());
  EXPECT_EQ(job.ExpectedTotalDuration(), -1);
  EXPECT_TRUE(job.CodecOptionDefaults()->Names().empty());
  EXPECT_EQ(job.Options().threadCount, 0);
  // After the reset the frame limit is INT_MAX, the audio quality -99999 and the thread count 0.
  EXPECT_EQ(job.Options().maxFrames[0], INT_MAX);
  EXPECT_FLOAT_EQ(job.Options().audioQuality, -99999.0f);
}

}  // namespace
}  // namespace marten::test
