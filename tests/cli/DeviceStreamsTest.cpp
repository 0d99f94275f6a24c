// Device and disc profiles make streams their devices play, whatever the source: every H.264
// profile of the catalogue and the disc profiles convert a 10-bit 4:2:2 720p clip, and the
// ffmpeg suite's ffprobe reads back the stream's profile, level, picture format and bit rate.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "CliTestSupport.h"
#include "codec/CodecUtils.h"

namespace marten::test {
namespace {

namespace fs = std::filesystem;

// Stream values of the first video stream as ffprobe prints them ("profile", "level", ...), and
// "kbps": its packets' bytes over its duration.
std::map<std::string, std::string> VideoStreamValues(const std::string& file) {
  std::map<std::string, std::string> values;
  std::string out;
  RunCommand(
      "ffprobe -v error -select_streams v:0 -show_entries "
      "stream=codec_name,profile,level,pix_fmt:format=duration -of default=nw=1 " +
          ShellQuote(file),
      &out);
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  RunCommand("ffprobe -v error -select_streams v:0 -show_entries packet=size -of csv=p=0 " +
                 ShellQuote(file),
             &out);
  std::istringstream sizes(out);
  double bytes = 0;
  for (std::string line; std::getline(sizes, line);) bytes += std::atof(line.c_str());
  const double seconds = std::atof(values["duration"].c_str());
  if (seconds > 0) values["kbps"] = std::to_string(static_cast<int>(bytes * 8 / seconds / 1000));
  return values;
}

struct TDeviceCase {
  int code;
  std::set<std::string> profiles;  // H.264 profiles the device plays, or the MPEG profile
  int maxLevel;                    // H.264 level_idc; 0: not H.264
  int chosenKbps;                  // the profile's bit rate when above the presets' 1500 cap
};

// The cases in shards that ctest runs as tests of their own, so that it spreads them over the
// cores.
constexpr size_t kShards = 4;

class DeviceStreamsTest : public ::testing::TestWithParam<size_t> {};

TEST_P(DeviceStreamsTest, HighBitDepthSourcesBecomeStreamsTheDevicesPlay) {
  const std::string source =
      MakeMedia("cli-10bit-422-720p.mkv",
                "-f lavfi -i testsrc2=size=1280x720:rate=25 -f lavfi -i sine=sample_rate=48000 "
                "-t 2 -pix_fmt yuv422p10le -c:v libx264 -preset ultrafast -c:a aac");
  ASSERT_FALSE(source.empty());
  const std::set<std::string> upToMain = {"Constrained Baseline", "Baseline", "Main"};
  const std::set<std::string> baseline = {"Constrained Baseline", "Baseline"};
  const TDeviceCase cases[] = {
      {1, baseline, 30, 0},
      {203, baseline, 30, 0},
      {204, baseline, 30, 2000},
      {205, upToMain, 31, 4000},
      {403, baseline, 30, 0},
      {601, baseline, 30, 0},
      {701, baseline, 30, 0},
      {800, baseline, 30, 0},
      {900, baseline, 30, 0},
      {1000, baseline, 30, 0},
      {2102, upToMain, 41, 8000},
      {2103, upToMain, 41, 8000},
      {2500, upToMain, 41, 2000},
      {2603, upToMain, 31, 0},
      // Discs: MPEG-2 Main profile (4:2:0), MPEG-1 has no profile.
      {2201, {"Main"}, 0, 0},
      {2301, {"Main"}, 0, 0},
      {2401, {"unknown"}, 0, 0},
  };
  TempDir config;
  TempDir out;
  ASSERT_EQ(RunConvert(config.Path(), {"--list-profiles"}).Status, 0);  // the first start
  for (size_t i = GetParam(); i < std::size(cases); i += kShards) {
    const TProgramResult result =
        RunConvert(config.Path(), {"-p", std::to_string(cases[i].code), "-d",
                                   out.File(std::to_string(cases[i].code)), "--quiet", source});
    const TDeviceCase& c = cases[i];
    SCOPED_TRACE(Format("profile %d", c.code));
    ASSERT_EQ(result.Status, 0) << result.Err;
    const fs::path folder = out.File(std::to_string(c.code));
    ASSERT_TRUE(fs::is_directory(folder));
    const std::string file = fs::directory_iterator(folder)->path().string();
    auto v = VideoStreamValues(file);
    EXPECT_EQ(v["pix_fmt"], "yuv420p");
    EXPECT_TRUE(c.profiles.count(v["profile"])) << "profile " << v["profile"];
    if (c.maxLevel) {
      EXPECT_EQ(v["codec_name"], "h264");
      EXPECT_LE(std::atoi(v["level"].c_str()), c.maxLevel);
    }
    // Well above the 1.5 Mbit/s a preset's maximum rate used to hold every stream to.
    if (c.chosenKbps) {
      EXPECT_GT(std::atoi(v["kbps"].c_str()), std::max(1650, c.chosenKbps * 8 / 10));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, DeviceStreamsTest, ::testing::Range(size_t{0}, kShards),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return "Shard" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace marten::test
