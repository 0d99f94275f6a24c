// The device limits: the delivered table covers every profile once, and the check reports each
// kind of broken limit, in its own words, on small files that break exactly that limit.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

#include "support/TestMedia.h"
#include "codec/CodecLoader.h"
#include "profiles/DeviceLimits.h"
#include "profiles/ProfileCatalogue.h"

namespace marten {
namespace {

class DeviceLimitsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(CodecLoader::LoadSet(EngineLibraries())); }
};

const TDeviceLimitsTable& Delivered() {
  static const TDeviceLimitsTable table =
      TDeviceLimitsTable::Load(std::string(MARTEN_SOURCE_DATA_DIR) + "/martendevicelimits.ini");
  return table;
}

TEST_F(DeviceLimitsTest, EveryCatalogueProfileHasExactlyOneDevice) {
  std::map<int, int> listed;
  for (const TDeviceLimits& l : Delivered().All()) {
    EXPECT_FALSE(l.Name.empty()) << l.Key;
    for (int code : l.Profiles) ++listed[code];
  }
  int profiles = 0;
  for (int code : ProfileCodes()) {
    ++profiles;
    EXPECT_EQ(listed[code], 1) << code << " " << ProfileName(code);
    listed.erase(code);
    ASSERT_NE(Delivered().ForProfile(code), nullptr) << code;
  }
  EXPECT_EQ(profiles, kProfileCount);
  EXPECT_TRUE(listed.empty()) << "codes that are no profile: " << listed.begin()->first;
}

TEST_F(DeviceLimitsTest, TableReadsEveryKindOfValue) {
  const TDeviceLimits* l = Delivered().ForProfile(1);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->Name, "iPod Video");
  EXPECT_EQ(l->H264Level, 13);
  EXPECT_EQ(l->MaxWidth, 320);
  EXPECT_EQ(l->MaxHeight, 240);
  EXPECT_DOUBLE_EQ(l->MaxFrameRate, 30);
  EXPECT_EQ(l->MaxVideoBitRate, 768);
  EXPECT_FALSE(l->BFrames);
  EXPECT_EQ(l->SampleRates.back(), 48000);
  EXPECT_EQ(l->MaxChannels, 2);
  EXPECT_FALSE(l->SoundRequired);
  EXPECT_TRUE(Delivered().ForProfile(400)->SoundRequired);
  EXPECT_TRUE(Delivered().ForProfile(2400)->SoundRequired);
  EXPECT_EQ(Delivered().ForProfile(9999), nullptr);
}

TEST_F(DeviceLimitsTest, LevelNeededFollowsTheLevelTable) {
  EXPECT_EQ(H264LevelNeeded(320, 240, 30000.0 / 1001), 13);
  EXPECT_EQ(H264LevelNeeded(640, 480, 30), 30);
  EXPECT_EQ(H264LevelNeeded(1280, 720, 30000.0 / 1001), 31);
  EXPECT_EQ(H264LevelNeeded(1920, 1080, 30), 40);
  EXPECT_EQ(H264LevelNeeded(1920, 1080, 60), 42);
  EXPECT_EQ(H264LevelText(9), "1b");
  EXPECT_EQ(H264LevelText(31), "3.1");
}

// A small device: H.264 Baseline up to level 3.0, 320x240, 30 fps, 600 kbit/s, no B-frames,
// 4:2:0, AAC at 44.1 or 48 kHz in stereo, with sound required.
TDeviceLimits SmallDevice() {
  TDeviceLimits l;
  l.Name = "Test Player";
  l.Containers = {"mp4"};
  l.VideoCodecs = {"h264"};
  l.H264Profiles = {"Constrained Baseline", "Baseline", "Main", "High 4:2:2"};
  l.H264Level = 30;
  l.MaxWidth = 320;
  l.MaxHeight = 240;
  l.MaxFrameRate = 30;
  l.MaxVideoBitRate = 600;
  l.BFrames = false;
  l.PixelFormats = {"yuv420p"};
  l.AudioCodecs = {"aac"};
  l.SampleRates = {44100, 48000};
  l.MaxChannels = 2;
  l.MaxAudioBitRate = 192;
  l.SoundRequired = true;
  return l;
}

struct TBreakCase {
  const char* Name;
  const char* Args;         // ffmpeg arguments between the sources and the output
  const char* Size;         // picture size of the test source
  const char* Rate;         // its frame rate
  const char* Sound;        // the sound source's channel layout and rate, "" for no sound
  const char* Expected;     // the one broken limit, "" when the file fits
};

constexpr const char* kBaseline =
    "-c:v libx264 -profile:v baseline -x264-params keyint=30 -b:v 300k -pix_fmt yuv420p";

const TBreakCase kBreakCases[] = {
    {"fits", "", "320x240", "25", "stereo:44100", ""},
    {"level", "-level 31", "320x240", "25", "stereo:44100", "level 3.1 > 3.0"},
    {"size", "", "640x480", "25", "stereo:44100", "size 640x480 > 320x240"},
    {"frame_rate", "", "320x240", "60", "stereo:44100", "frame rate 60 > 30"},
    {"bit_rate", "-b:v 2000k -minrate 2000k -maxrate 2000k -bufsize 1000k -x264-params "
                 "nal-hrd=cbr:keyint=30",
     "320x240", "25", "stereo:44100", "video bit rate"},
    {"b_frames", "-profile:v main -bf 2", "320x240", "25", "stereo:44100", "B-frames"},
    {"pixel_format", "-profile:v high422 -bf 0 -pix_fmt yuv422p", "320x240", "25", "stereo:44100",
     "pixel format yuv422p, not yuv420p"},
    {"sample_rate", "", "320x240", "25", "stereo:22050", "sample rate 22050 Hz, not 44100 or 48000"},
    {"channels", "", "320x240", "25", "5.1:48000", "channels 6 > 2"},
    {"missing_sound", "", "320x240", "25", "", "no sound stream"},
};

TEST_F(DeviceLimitsTest, EachBrokenLimitIsReportedInItsWords) {
  for (const TBreakCase& c : kBreakCases) {
    SCOPED_TRACE(c.Name);
    std::string sound;
    std::string soundCodec;
    if (*c.Sound) {
      const std::string s = c.Sound;
      const size_t colon = s.find(':');
      sound = " -f lavfi -i sine=frequency=440:sample_rate=" + s.substr(colon + 1) +
              ":duration=2 -filter_complex '[1:a]aformat=channel_layouts=" + s.substr(0, colon) +
              "[a]' -map 0:v -map '[a]'";
      soundCodec = " -c:a aac -b:a 96k";
    }
    const std::string file = test::MakeMedia(
        std::string("device-limit-") + c.Name + ".mp4",
        std::string("-f lavfi -i testsrc2=size=") + c.Size + ":rate=" + c.Rate + ":duration=2" +
            sound + " " + kBaseline + " " + c.Args + soundCodec);
    ASSERT_FALSE(file.empty());
    std::string error;
    const auto facts = ReadOutputFacts(file, true, error);
    ASSERT_TRUE(facts) << error;
    const TDeviceVerdict verdict = CheckAgainstLimits(*facts, SmallDevice());
    if (!*c.Expected) {
      EXPECT_TRUE(verdict.Fits) << verdict.Text();
      EXPECT_EQ(verdict.Text().rfind("fits Test Player: H.264 Constrained Baseline 1.3, 320x240, "
                                     "25 fps, ",
                                     0),
                0u)
          << verdict.Text();
      continue;
    }
    EXPECT_FALSE(verdict.Fits);
    ASSERT_EQ(verdict.Broken.size(), 1u) << verdict.Text();
    EXPECT_EQ(verdict.Broken[0].rfind(c.Expected, 0), 0u) << verdict.Broken[0];
    EXPECT_EQ(verdict.Text(), "does not fit Test Player: " + verdict.Broken[0]);
  }
}

TEST_F(DeviceLimitsTest, ContainerCodecAndMissingLevelAreReported) {
  const std::string file = test::MakeMedia(
      "device-limit-mpeg4.avi",
      "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -c:v mpeg4 -b:v 300k");
  ASSERT_FALSE(file.empty());
  std::string error;
  const auto facts = ReadOutputFacts(file, false, error);
  ASSERT_TRUE(facts) << error;
  TDeviceLimits l = SmallDevice();
  l.SoundRequired = false;
  l.MaxVideoBitRate = 0;
  const TDeviceVerdict verdict = CheckAgainstLimits(*facts, l);
  ASSERT_EQ(verdict.Broken.size(), 2u) << verdict.Text();
  EXPECT_EQ(verdict.Broken[0], "container avi, not mp4");
  EXPECT_EQ(verdict.Broken[1], "video codec mpeg4, not h264");
}

TEST_F(DeviceLimitsTest, LevelTooLowForThePictureIsReported) {
  // x264 writes the level it is told even when the picture needs a higher one.
  const std::string file = test::MakeMedia(
      "device-limit-low-level.mp4",
      "-f lavfi -i testsrc2=size=1280x720:rate=30:duration=1 -c:v libx264 -profile:v baseline "
      "-level 30 -pix_fmt yuv420p");
  ASSERT_FALSE(file.empty());
  std::string error;
  const auto facts = ReadOutputFacts(file, false, error);
  ASSERT_TRUE(facts) << error;
  TDeviceLimits l = SmallDevice();
  l.MaxWidth = l.MaxHeight = 0;
  l.MaxVideoBitRate = 0;
  l.SoundRequired = false;
  const TDeviceVerdict verdict = CheckAgainstLimits(*facts, l);
  ASSERT_EQ(verdict.Broken.size(), 1u) << verdict.Text();
  EXPECT_EQ(verdict.Broken[0], "level 3.0 too low for 1280x720 at 30 fps");
}

TEST_F(DeviceLimitsTest, ShortBurstWithinTheBufferFits) {
  // One second's worth over the rate fits a device without a stated buffer; two do not.
  TOutputFacts f;
  f.HasVideo = true;
  f.VideoCodec = "mpeg4";
  f.Width = 320;
  f.Height = 240;
  f.VideoSeconds = 2;
  TDeviceLimits l;
  l.Name = "Test Player";
  l.MaxVideoBitRate = 500;
  f.VideoBitRate = 740000;  // 1480 kbit in 2 s: 480 over 1000
  EXPECT_TRUE(CheckAgainstLimits(f, l).Fits);
  f.VideoBitRate = 760000;
  EXPECT_EQ(CheckAgainstLimits(f, l).Text(),
            "does not fit Test Player: video bit rate 760 > 500 kbit/s");
  l.MaxVideoBuffer = 100;
  f.VideoBitRate = 600000;
  EXPECT_FALSE(CheckAgainstLimits(f, l).Fits);
}

TEST_F(DeviceLimitsTest, PortraitPicturesFitWhereTheirLandscapeFormDoes) {
  TOutputFacts f;
  f.HasVideo = true;
  f.VideoCodec = "mpeg4";
  TDeviceLimits l;
  l.Name = "Test Player";
  l.MaxWidth = 640;
  l.MaxHeight = 480;
  for (const auto& [w, h, fits] : {std::tuple{640, 480, true}, std::tuple{480, 640, true},
                                   std::tuple{720, 480, false}, std::tuple{480, 720, false}}) {
    f.Width = w;
    f.Height = h;
    EXPECT_EQ(CheckAgainstLimits(f, l).Fits, fits) << w << "x" << h;
  }
}

TEST_F(DeviceLimitsTest, UnreadableFileIsAnError) {
  test::TempDir dir;
  test::WriteFile(dir.File("junk.mp4"), "not a video");
  std::string error;
  EXPECT_FALSE(ReadOutputFacts(dir.File("junk.mp4"), false, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace marten
