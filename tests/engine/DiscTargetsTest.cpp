/*
 * Checks how the "target" option fills a job's options and codec defaults for DVD, VCD, SVCD and
 * DV outputs, then that files made with such a target pass the disc authoring tools. A target is
 * either a bare kind, whose TV norm comes from the frame rate set before it, or a norm and a kind
 * joined by a hyphen. The JobTest fixture supplies job and log; each Refusal result is compared
 * with a message, empty when the setting is taken. ResetJob is called before each new chain of
 * SetOption calls.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "EngineTestSupport.h"
#include "engine/DiscTargets.h"

namespace marten::test {
namespace {

using DiscTargetsTest = JobTest;

// The video codec context among the job's codec option defaults, where a target puts the bit rates
// and the GOP size.
AVCodecContext* Video(const TCustomTranscodeJob& job) {
  return job.CodecOptionDefaults()->CodecSet(AVMEDIA_TYPE_VIDEO);
}
AVCodecContext* Audio(const TCustomTranscodeJob& job) {
  return job.CodecOptionDefaults()->CodecSet(AVMEDIA_TYPE_AUDIO);
}

// NormOfFrameRate gives PAL for 25/1 and NTSC for 30000/1001 and 24000/1001; plain 24 and 30 match
// no norm.
TEST(TvNorms, FrameRates) {
  EXPECT_EQ(NormOfFrameRate(MilliFrameRate(25, 1)), tnPal);
  EXPECT_EQ(NormOfFrameRate(MilliFrameRate(30000, 1001)), tnNtsc);
  EXPECT_EQ(NormOfFrameRate(MilliFrameRate(24000, 1001)), tnNtsc);
  EXPECT_EQ(NormOfFrameRate(MilliFrameRate(24, 1)), tnUnknown);
  EXPECT_EQ(NormOfFrameRate(MilliFrameRate(30, 1)), tnUnknown);
  // A zero denominator gives 0.
  EXPECT_EQ(MilliFrameRate(1, 0), 0);
}

// Without a frame rate the bare "dvd" target is refused and the format stays empty. After "r" 25
// the norm is PAL and the PAL DVD profile is set: 720x576 at a 16:9 aspect, MPEG-2 at 6 Mbit/s
// average and 9 Mbit/s peak, AC-3 at 448 kbit/s, a GOP of 15, 2048-byte packets and one muxer
// private option.
TEST_F(DiscTargetsTest, DvdNeedsAFrameRateThenPicksPal) {
  EXPECT_EQ(Refusal("target", "dvd"), "frame_rate is invalid.");
  EXPECT_EQ(job.Options().format, "");
  job.SetOption("r", "25");
  EXPECT_EQ(Refusal("target", "dvd"), "");
  const TJobOptions& o = job.Options();
  EXPECT_EQ(o.frameWidth, 720);
  EXPECT_EQ(o.frameHeight, 576);
  EXPECT_EQ(o.codec[skVideo].name, "mpeg2video");
  EXPECT_EQ(o.codec[skAudio].name, "ac3");
  EXPECT_EQ(o.format, "dvd");
  EXPECT_EQ(o.sampleRate, 48000);
  EXPECT_EQ(o.frameRateNum, 25);
  EXPECT_EQ(o.frameRateDen, 1);
  EXPECT_FLOAT_EQ(o.frameAspect, 16.0f / 9);
  EXPECT_EQ(Video(job)->gop_size, 15);
  EXPECT_EQ(Video(job)->bit_rate, 6000000);
  EXPECT_EQ(Video(job)->rc_max_rate, 9000000);
  EXPECT_EQ(Video(job)->rc_buffer_size, 1835008);
  EXPECT_EQ(Audio(job)->bit_rate, 448000);
  EXPECT_EQ(job.CodecOptionDefaults()->ContainerSet()->packet_size, 2048u);
  ASSERT_EQ(job.CodecOptionDefaults()->MuxerPrivateOptionList().size(), 1u);
  EXPECT_EQ(job.CodecOptionDefaults()->MuxerPrivateOptionList()[0].value, "10080000");
  // The guessed norm is logged at verbose level, the assumed aspect at info level.
  EXPECT_TRUE(log.Contains(llVerbose, "Assuming PAL for target."));
  EXPECT_TRUE(log.Contains(llInfo, "Assuming 16:9 for aspect ratio"));
}

// At verbosity 0 the norm guess is not logged, but NTSC is still picked from 30000/1001, so VCD
// gets 240 lines.
TEST_F(DiscTargetsTest, NormAssumptionIsLoggedOnlyWithVerbosity) {
  job.SetOption("v", "0");
  job.SetOption("r", "30000/1001");
  job.SetOption("target", "vcd");
  EXPECT_FALSE(log.Contains("for target."));
  EXPECT_EQ(job.Options().frameHeight, 240);
}

// A norm prefix makes the frame rate unneeded and logs no guess. NTSC VCD gives 352x240 at
// 30000/1001, MPEG-1 with a GOP of 18, and MP2 sound at 44100 Hz.
TEST_F(DiscTargetsTest, ExplicitNormNeedsNoFrameRate) {
  EXPECT_EQ(Refusal("target", "ntsc-vcd"), "");
  const TJobOptions& o = job.Options();
  EXPECT_EQ(o.frameWidth, 352);
  EXPECT_EQ(o.frameHeight, 240);
  EXPECT_EQ(o.frameRateNum, 30000);
  EXPECT_EQ(o.frameRateDen, 1001);
  EXPECT_EQ(o.codec[skVideo].name, "mpeg1video");
  EXPECT_EQ(o.codec[skAudio].name, "mp2");
  EXPECT_FLOAT_EQ(o.muxPreload, 0.44f);
  EXPECT_EQ(o.sampleRate, 44100);
  EXPECT_EQ(Video(job)->gop_size, 18);
  EXPECT_EQ(Video(job)->rc_min_rate, 1150000);
  EXPECT_FALSE(log.Contains("for target."));
  EXPECT_TRUE(log.Contains(llInfo, "Assuming 4:3 for aspect ratio"));

  // The second check starts from fresh settings and an empty log, so a leftover guess message
  // cannot satisfy it.
  job.ResetJob();
  log.Clear();
  EXPECT_EQ(Refusal("target", " pal-dvd "), "");  // the value is trimmed
  EXPECT_EQ(job.Options().frameHeight, 576);
  EXPECT_FALSE(log.Contains("for target."));
}

// SVCD raises one channel to two but keeps six, while VCD sets two whatever "ac" was. PAL SVCD is
// 480 wide and adds scan_offset as the one video private option.
TEST_F(DiscTargetsTest, SvcdChannelRuleAndScanOffset) {
  job.SetOption("ac", "1");
  job.SetOption("target", "pal-svcd");
  EXPECT_EQ(job.Options().channels, 2);
  EXPECT_EQ(job.Options().frameWidth, 480);
  ASSERT_EQ(job.CodecOptionDefaults()->PrivateOptions(AVMEDIA_TYPE_VIDEO).size(), 1u);
  EXPECT_EQ(job.CodecOptionDefaults()->PrivateOptions(AVMEDIA_TYPE_VIDEO)[0].name, "scan_offset");
  job.ResetJob();
  job.SetOption("ac", "6");
  job.SetOption("target", "pal-svcd");
  EXPECT_EQ(job.Options().channels, 6);
  job.ResetJob();
  job.SetOption("ac", "6");
  job.SetOption("target", "pal-vcd");  // vcd is always stereo
  EXPECT_EQ(job.Options().channels, 2);
}

// An aspect set before the target survives it, and no aspect assumption is logged.
TEST_F(DiscTargetsTest, ExistingAspectIsKept) {
  job.SetOption("aspect", "16:9");
  log.Clear();
  job.SetOption("target", "pal-vcd");
  EXPECT_FLOAT_EQ(job.Options().frameAspect, 16.0f / 9);
  EXPECT_FALSE(log.Contains("aspect ratio"));
}

// An unknown kind after a valid norm is refused as an unknown type. A bare unknown kind fails on
// the frame rate first, because the norm is settled before the kind. Afterwards no format, size,
// codec name or codec default is set.
TEST_F(DiscTargetsTest, UnknownKindSetsNothing) {
  EXPECT_EQ(Refusal("target", "pal-foo"), "Unknown target type");
  EXPECT_EQ(Refusal("target", "foo"), "frame_rate is invalid.");  // the norm comes first
  EXPECT_EQ(job.Options().format, "");
  EXPECT_EQ(job.Options().frameWidth, 0);
  EXPECT_EQ(job.Options().codec[skVideo].name, "");
  EXPECT_TRUE(job.CodecOptionDefaults()->Names().empty());
}

// When the rate matches no norm, "target" falls back to NTSC and logs that. ApplyTarget with
// "auto" takes the fallback as its third argument: "pal" gives 288 lines, and "film" gives
// 24000/1001 at 480 lines.
TEST_F(DiscTargetsTest, AutoNormFallsBack) {
  job.SetOption("r", "15");
  job.SetOption("target", "vcd");  // the option's fallback is NTSC
  EXPECT_EQ(job.Options().frameHeight, 240);
  EXPECT_TRUE(log.Contains(llVerbose, "Assuming NTSC for target."));
  job.ResetJob();
  job.SetOption("r", "15");
  job.ApplyTarget("vcd", "auto", "pal");
  EXPECT_EQ(job.Options().frameHeight, 288);
  job.ResetJob();
  job.SetOption("r", "15");
  job.ApplyTarget("dvd", "auto", "film");
  EXPECT_EQ(job.Options().frameRateNum, 24000);
  EXPECT_EQ(job.Options().frameHeight, 480);
}

// Each DV target sets the dv container, its height and pixel format, and 48000 Hz stereo even when
// six channels were asked. The video codec name stays empty and the aspect stays 0.
TEST_F(DiscTargetsTest, DvKinds) {
  const struct {
    const char* target;
    int height;
    AVPixelFormat format;
  } cases[] = {
      {"pal-dv", 576, AV_PIX_FMT_YUV420P},
      {"ntsc-dv", 480, AV_PIX_FMT_YUV411P},
      {"film-dv", 480, AV_PIX_FMT_YUV411P},
      {"ntsc-dv50", 480, AV_PIX_FMT_YUV422P},
  };
  for (const auto& c : cases) {
    job.ResetJob();
    job.SetOption("ac", "6");
    job.SetOption("target", c.target);
    EXPECT_EQ(job.Options().format, "dv") << c.target;
    EXPECT_EQ(job.Options().frameHeight, c.height) << c.target;
    EXPECT_EQ(job.Options().pixelFormat, c.format) << c.target;
    EXPECT_EQ(job.Options().sampleRate, 48000);
    EXPECT_EQ(job.Options().channels, 2);
    EXPECT_EQ(job.Options().codec[skVideo].name, "");
    EXPECT_FLOAT_EQ(job.Options().frameAspect, 0);
  }
}

// What the authoring tools say about a disc output; empty when they took it without a word.
std::string AuthoringComplaints(const std::string& kind, const std::string& file,
                                const TempDir& dir) {
  std::string out;
  int status = 0;
  // dvdauthor takes its norm from VIDEO_FORMAT and writes below dir. Merging stderr into out lets
  // its warnings be scanned.
  if (kind == "dvd") {
    status = RunCommand("VIDEO_FORMAT=PAL dvdauthor -o " + ShellQuote(dir.File("dvd")) + " -t " +
                            ShellQuote(file) + " 2>&1",
                        &out);
  } else {
    // vcdimager writes into the current directory, hence the cd into dir. "vcd" is passed as the
    // vcd2 type and "svcd" as is.
    status = RunCommand("cd " + ShellQuote(dir.Path()) + " && vcdimager -t " +
                            (kind == "vcd" ? std::string("vcd2") : kind) + " " + ShellQuote(file) +
                            " 2>&1",
                        &out);
  }
  // A non-zero exit status is a complaint of its own, placed ahead of every output line holding
  // WARN or ERR.
  std::string complaints = status == 0 ? "" : "status " + std::to_string(status) + "\n";
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("WARN") != std::string::npos || line.find("ERR") != std::string::npos) {
      complaints += line + "\n";
    }
  }
  return complaints;
}

using DiscOutputTest = ConvertTest;

// Discs carry 4:2:0 pictures: a 10-bit 4:2:2 source is converted, and the authoring tools take
// the files. (The picture's aspect is given here; which one a profile sets is its own matter.)
TEST_F(DiscOutputTest, HighBitDepthSourcesBecomeDiscStreams) {
  // The test is skipped unless both authoring tools are found by the shell.
  if (RunCommand("command -v dvdauthor >/dev/null && command -v vcdimager >/dev/null") != 0) {
    GTEST_SKIP() << "dvdauthor and vcdimager are not installed (tools/debian-packages.txt)";
  }
  // A two-second 720x576, 25 fps, 10-bit 4:2:2 FFV1 source with 48 kHz PCM sound, a picture format
  // the disc streams must convert.
  const std::string source =
      MakeMedia("disc-10bit-422.mkv",
                "-f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi -i sine=sample_rate=48000 -t 2 "
                "-pix_fmt yuv422p10le -c:v ffv1 -c:a pcm_s16le");
  ASSERT_FALSE(source.empty());
  // Each PAL kind is encoded with a 4:3 aspect. Its first decoded picture must be 4:2:0, and its
  // authoring tool must take the file without complaint.
  for (const char* kind : {"dvd", "svcd", "vcd"}) {
    SCOPED_TRACE(kind);
    job.ResetJob();
    const std::string out = dir.File(std::string(kind) + ".mpg");
    ASSERT_EQ(Convert(source, out, {{"target", std::string("pal-") + kind}, {"aspect", "4:3"}}),
              "");
    const std::vector<AVFramePtr> pictures = DecodeVideo(out, 1);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0]->format, AV_PIX_FMT_YUV420P);
    // A fresh directory for each kind keeps the authoring outputs apart.
    TempDir authoring;
    EXPECT_EQ(AuthoringComplaints(kind, out, authoring), "");
  }
}

}  // namespace
}  // namespace marten::test
