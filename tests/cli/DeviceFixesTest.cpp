// What a device would refuse or show wrongly, made right: silence where the target needs a sound
// stream, Baseline where the profile asks for CAVLC, the SD colour matrix for SD outputs of
// BT.709 pictures (and the BT.709 tags kept for HD ones), and the real frame rate of a file whose
// header claims a multiple of it. Each output is read back with ffprobe.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

#include "CliTestSupport.h"
#include "codec/CodecUtils.h"

namespace marten::test {
namespace {

namespace fs = std::filesystem;

// key=value lines of ffprobe for one stream ("v:0", "a:0"), plus the format's duration.
std::map<std::string, std::string> Probe(const std::string& file, const std::string& stream,
                                         const std::string& entries) {
  std::map<std::string, std::string> values;
  std::string out;
  RunCommand("ffprobe -v error -select_streams " + stream + " -show_entries stream=" + entries +
                 ":format=duration -of default=nw=1 " + ShellQuote(file),
             &out);
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) values.emplace(line.substr(0, eq), line.substr(eq + 1));
  }
  return values;
}

// Seconds of a stream's decoded frames: from the first one's start to the last one's end.
double DecodedSeconds(const std::string& file, const std::string& stream) {
  std::string out;
  RunCommand("ffprobe -v error -select_streams " + stream +
                 " -show_entries frame=best_effort_timestamp_time,pkt_duration_time -of "
                 "default=nw=1 " +
                 ShellQuote(file),
             &out);
  std::istringstream lines(out);
  double first = -1, end = 0, start = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("best_effort_timestamp_time=", 0) == 0) {
      start = std::atof(line.c_str() + line.find('=') + 1);
      if (first < 0) first = start;
    } else if (line.rfind("pkt_duration_time=", 0) == 0) {
      end = std::max(end, start + std::atof(line.c_str() + line.find('=') + 1));
    }
  }
  return first < 0 ? 0 : end - first;
}

class DeviceFixes : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RunConvert(Config.Path(), {"--list-profiles"}).Status, 0); }
  // The one output of a profile's conversion of source.
  std::string Convert(int code, const std::string& source, const TArgs& extra = {}) {
    const std::string folder = Out.File(std::to_string(code) + "-" + std::to_string(runs_++));
    const TProgramResult r = RunConvert(
        Config.Path(), Join(Join({"-p", std::to_string(code), "-d", folder}, extra), {source}));
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
    if (r.Status != 0 || !fs::is_directory(folder)) return "";
    return fs::directory_iterator(folder)->path().string();
  }
  TempDir Config;
  TempDir Out;

 private:
  int runs_ = 0;
};

TEST_F(DeviceFixes, SilentSourcesGetASoundStreamWhereTheTargetNeedsOne) {
  const std::string source = MakeMedia(
      "device-silent-3s.mp4", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=3 -c:v mpeg4");
  ASSERT_FALSE(source.empty());
  const bool discTools = RunCommand("command -v vcdimager >/dev/null") == 0;
  struct TCase {
    int Code;
    const char* Codec;
    const char* DiscKind;  // for vcdimager, or null
  } cases[] = {{400, "aac", nullptr},   {403, "aac", nullptr},  {2400, "mp2", "vcd2"},
               {2401, "mp2", "vcd2"},   {2300, "mp2", "svcd"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Code);
    const std::string file = Convert(c.Code, source, {"--strict"});
    ASSERT_FALSE(file.empty());
    auto audio = Probe(file, "a:0", "codec_name");
    EXPECT_EQ(audio["codec_name"], c.Codec);
    const double video = DecodedSeconds(file, "v:0");
    EXPECT_NEAR(video, 3.0, 0.15);
    EXPECT_NEAR(DecodedSeconds(file, "a:0"), video, 0.2);
    if (c.DiscKind && discTools) {
      TempDir disc;
      std::string out;
      const int status = RunCommand("cd " + ShellQuote(disc.Path()) + " && vcdimager -t " +
                                        c.DiscKind + " " + ShellQuote(file) + " 2>&1",
                                    &out);
      EXPECT_EQ(status, 0) << out;
      EXPECT_EQ(out.find("ERR"), std::string::npos) << out;
    }
  }
  if (!discTools) GTEST_SKIP() << "vcdimager is not installed: the discs were not authored";
}

TEST_F(DeviceFixes, CavlcProfilesGiveConstrainedBaseline) {
  const std::string source = AacClip();
  ASSERT_FALSE(source.empty());
  for (int code : {203, 204, 601, 701, 800, 900, 1000}) {
    SCOPED_TRACE(code);
    const std::string file = Convert(code, source, {"--strict"});
    ASSERT_FALSE(file.empty());
    auto v = Probe(file, "v:0", "codec_name,profile,has_b_frames");
    EXPECT_EQ(v["codec_name"], "h264");
    EXPECT_EQ(v["profile"], "Constrained Baseline");
    EXPECT_EQ(v["has_b_frames"], "0");
  }
}

// The decoded RGB of each bar's middle, read with the file's own colour tags.
std::vector<int> BarColours(const std::string& file) {
  std::string out;
  RunCommand("ffmpeg -v error -i " + ShellQuote(file) +
                 " -frames:v 1 -vf scale=w=70:h=10:flags=neighbor,format=rgb24 -f rawvideo - | "
                 "od -An -v -tu1",
             &out);
  std::istringstream in(out);
  std::vector<int> bytes;
  for (int b; in >> b;) bytes.push_back(b);
  std::vector<int> colours;
  // Row 2 (inside the upper bars), the middle of each of the 7 bars.
  for (int bar = 0; bar < 7 && bytes.size() >= 70 * 10 * 3; ++bar) {
    const size_t at = (2 * 70 + bar * 10 + 5) * 3;
    for (int c = 0; c < 3; ++c) colours.push_back(bytes[at + c]);
  }
  return colours;
}

TEST_F(DeviceFixes, Bt709PicturesAreConvertedForSdAndKeptForHd) {
  const std::string source = MakeMedia(
      "device-bars-709.mp4",
      "-f lavfi -i smptehdbars=size=1280x720:rate=25:duration=1 -vf "
      "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p -c:v libx264 -qp 0 "
      "-colorspace bt709 -color_primaries bt709 -color_trc bt709");
  ASSERT_FALSE(source.empty());
  const std::vector<int> expected = BarColours(source);
  ASSERT_EQ(expected.size(), 21u);

  // SD: 320x240 letterboxed (701) and 640x480 (204); HD: 1280x720 (2102).
  struct TCase {
    int Code;
    const char* Space;
    bool Converted;
  } cases[] = {{701, "smpte170m", true}, {204, "smpte170m", true}, {2102, "bt709", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Code);
    const std::string file = Convert(c.Code, source, {"--video-bitrate", "3000", "--fit", "full"});
    ASSERT_FALSE(file.empty());
    auto v = Probe(file, "v:0", "color_space,color_primaries,color_transfer");
    EXPECT_EQ(v["color_space"], c.Space);
    EXPECT_EQ(v["color_primaries"], c.Space);
    EXPECT_EQ(v["color_transfer"], c.Space);
    const std::vector<int> got = BarColours(file);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i], expected[i], 3) << "bar " << i / 3 << " channel " << i % 3;
    }
  }
}

TEST_F(DeviceFixes, AHeaderRateTwiceTheRealOneKeepsTheRealOne) {
  const std::string flv = SharedMediaFile("exo-sample.flv");
  if (flv.empty()) GTEST_SKIP() << "../shared/media/exo-sample.flv is not there";
  // MOV keeps the frame rate "as source".
  const std::string file = Convert(1800, flv);
  ASSERT_FALSE(file.empty());
  auto v = Probe(file, "v:0", "avg_frame_rate,nb_read_frames -count_frames");
  EXPECT_EQ(v["avg_frame_rate"], "30/1");
  const int frames = std::atoi(v["nb_read_frames"].c_str());
  const double seconds = DecodedSeconds(file, "v:0");
  EXPECT_NEAR(frames / seconds, 30, 1.5) << frames << " frames in " << seconds << " s";
}

TEST_F(DeviceFixes, AsSourceRatesAboveTheDeviceAreDividedDown) {
  const std::string source = MakeMedia(
      "device-60fps.mp4", "-f lavfi -i testsrc2=size=640x360:rate=60:duration=2 -f lavfi -i "
                          "sine=duration=2 -c:v libx264 -c:a aac -shortest");
  ASSERT_FALSE(source.empty());
  // PS3: 30 at most; desktop players: 60.
  const std::string ps3 = Convert(500, source, {"--strict"});
  ASSERT_FALSE(ps3.empty());
  EXPECT_EQ(Probe(ps3, "v:0", "avg_frame_rate")["avg_frame_rate"], "30/1");
  const std::string desktop = Convert(2500, source, {"--strict"});
  ASSERT_FALSE(desktop.empty());
  EXPECT_EQ(Probe(desktop, "v:0", "avg_frame_rate")["avg_frame_rate"], "60/1");
}

TEST_F(DeviceFixes, DvTakesASoundThatStartsAfterThePicture) {
  const std::string source =
      MakeMedia("device-late-sound.mkv",
                "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -itsoffset 0.1 -f lavfi -i "
                "sine=duration=2 -c:v mpeg4 -c:a aac");
  ASSERT_FALSE(source.empty());
  for (int code : {2608, 2609}) {
    SCOPED_TRACE(code);
    const std::string file = Convert(code, source, {"--strict"});
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(Probe(file, "a:0", "codec_name")["codec_name"], "pcm_s16le");
    EXPECT_NEAR(DecodedSeconds(file, "v:0"), 2.0, 0.15);
  }
}

TEST_F(DeviceFixes, PixelFormatsTheDeviceLacksAreConverted) {
  const std::string source =
      MakeMedia("device-444.mp4",
                "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -f lavfi -i sine=duration=1 "
                "-pix_fmt yuv444p -c:v libx264 -c:a aac");
  ASSERT_FALSE(source.empty());
  // Motion JPEG for the Wii would keep 4:4:4; DV takes each norm's own format.
  for (const auto& [code, format] : {std::pair{1300, "yuvj420p"}, std::pair{2608, "yuv411p"},
                                     std::pair{2609, "yuv420p"}}) {
    SCOPED_TRACE(code);
    const std::string file = Convert(code, source, {"--strict"});
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(Probe(file, "v:0", "pix_fmt")["pix_fmt"], format);
  }
}

// What --show-profile says a file gets: the level its picture needs when the profile's is too
// low for it, and the device's rate as the encoder's ceiling.
TEST_F(DeviceFixes, LevelAndRateCeilingFollowThePictureAndTheDevice) {
  const std::string big = MakeMedia(
      "device-1080p60.mp4",
      "-f lavfi -i testsrc2=size=1920x1080:rate=60:duration=0.3 -c:v libx264 -preset ultrafast");
  ASSERT_FALSE(big.empty());
  struct TCase {
    int Code;
    const char* Line;
  } cases[] = {
      {2500, "Output.ExtOptions = \"level=41<CRLF>level=42\""},  // 1080p60 needs 4.2
      {2102, "Output.ExtOptions = \"level=41\""},                // 720p at 29.97: 4.1 holds
      {700, "Output.VideoMaxRate = 768000"},                      // Walkman, MPEG-4
      {700, "Output.VideoBufSize = 768000"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Code);
    const TProgramResult r =
        RunConvert(Config.Path(), {"--show-profile", "-p", std::to_string(c.Code), big});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find(c.Line), std::string::npos) << r.Out;
  }
}

}  // namespace
}  // namespace marten::test
