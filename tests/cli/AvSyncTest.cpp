// Sound and picture stay together in every container of the catalogue: a generated clip beeps
// while its picture flashes white, and the beep's start is measured against the flash's in each
// profile's output.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "CliTestSupport.h"
#include "codec/CodecUtils.h"

namespace marten::test {
namespace {

namespace fs = std::filesystem;

// Seconds from the flash's first picture to the beep's first sound (positive: sound late), as
// the ffmpeg program's filters see them; a large value when either is missing.
double SoundAfterPicture(const std::string& file) {
  std::string out;
  RunCommand("ffmpeg -nostdin -v info -i " + ShellQuote(file) +
                 " -vf signalstats,metadata=print:key=lavfi.signalstats.YAVG"
                 " -af silencedetect=n=-30dB:d=0.05 -f null - 2>&1",
             &out);
  double picture = -100, sound = 100, pts = 0;
  std::istringstream lines(out);
  std::smatch m;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_search(line, m, std::regex("pts_time:([-0-9.]+)"))) pts = std::stod(m[1]);
    if (picture < -99 && std::regex_search(line, m, std::regex("YAVG=([0-9.]+)")) &&
        std::stod(m[1]) > 128) {
      picture = pts;
    }
    if (sound > 99 && std::regex_search(line, m, std::regex("silence_end: ([-0-9.]+)"))) {
      sound = std::stod(m[1]);
    }
  }
  return sound - picture;
}

TEST(AvSyncTest, TheBeepComesWithTheFlashInEveryContainer) {
  const std::string source = MakeMedia(
      "cli-beep-flash.mkv",
      "-f lavfi -i \"color=black:s=320x240:r=25:d=2,"
      "drawbox=w=320:h=240:color=white:t=fill:enable='between(t,1,1.2)'\" "
      "-f lavfi -i \"aevalsrc='if(between(t,1,1.2),0.8*sin(2*PI*1000*t),0)':s=44100:d=2\" "
      "-c:v libx264 -preset ultrafast -c:a pcm_s16le");
  ASSERT_FALSE(source.empty());
  const struct {
    int code;
    double tolerance;
  } cases[] = {
      {0, 0.04},
      {602, 0.04},
      {803, 0.04},
      {1301, 0.04},
      {1400, 0.04},
      {1900, 0.04},
      {2108, 0.04},
      {2201, 0.04},
      {2401, 0.04},
      {2500, 0.04},
      {2609, 0.04},
      // SWF does not say how much silence the MP3 encoder put first; the ffmpeg program's SWF
      // outputs have the same 50 ms.
      {1901, 0.06},
  };
  TempDir config;
  TempDir out;
  for (const auto& c : cases) {
    SCOPED_TRACE(Format("profile %d", c.code));
    const std::string folder = out.File(std::to_string(c.code));
    const TProgramResult result =
        RunConvert(config.Path(), {"-p", std::to_string(c.code), "-d", folder, "--quiet", source});
    ASSERT_EQ(result.Status, 0) << result.Err;
    const std::string file = fs::directory_iterator(folder)->path().string();
    EXPECT_NEAR(SoundAfterPicture(file), 0, c.tolerance) << file;
  }
}

}  // namespace
}  // namespace marten::test
