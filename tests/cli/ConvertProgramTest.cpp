// The marten-convert program as users run it: modes, exit statuses, batches, progress, Ctrl-C.
#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <filesystem>

#include "CliTestSupport.h"
#include "codec/CodecLoader.h"
#include "editing/PictureEffects.h"
#include "probe/MediaProbe.h"
#include "profiles/IniFile.h"

namespace marten::test {
namespace {

namespace fs = std::filesystem;

// Each test gets fresh temporary folders: config is the settings folder passed to every run, out
// receives the outputs.
class ConvertProgramTest : public ::testing::Test {
 protected:
  // Starts the program with the config folder as its settings folder and returns its exit status
  // and both streams.
  TProgramResult Run(const TArgs& args) { return RunConvert(config.Path(), args); }
  std::string SettingsFile() const { return config.File("martenridadidudavodi.ini"); }

  TempDir config;
  TempDir out;
};

// The first line of a file's events of one kind, by its position among all output lines.
int LineOf(const std::string& output, const std::string& text) {
  // Lines count from 0 and -1 means no line holds the text, so callers can compare positions of
  // two events.
  std::istringstream in(output);
  int n = 0;
  for (std::string line; std::getline(in, line); ++n) {
    if (line.find(text) != std::string::npos) return n;
  }
  return -1;
}

TEST_F(ConvertProgramTest, BadUsageExitsWithTwo) {
  const std::string clip = AacClip();
  // Every case ends with status 2 and the help hint; some fail while parsing, others only once the
  // profile is read: an unknown profile code or name, a codec or frame rate the profile does not
  // list, or a frame size for an audio profile.
  const TArgs cases[] = {
      {"--bogus", clip},
      {"--jobs"},
      {"--jobs", "0", clip},
      {"--help=yes"},
      {"--raw", clip},
      {"--raw", "-p", "2602", "-o", out.File("x.mkv"), clip},
      {"-o", out.File("x.mp4"), clip, clip},
      {"--overwrite", clip},
      {"--size", "321x240", clip},
      {"--trim", "5-3", clip},
      {"--crop", "1,0,0,0", clip},
      {"--effects", "255,0,255", clip},
      {"--info"},
      {"--info", "--list-profiles", clip},
      {"--save"},
      {},
      {"-p", "9999", clip},
      {"-p", "No such profile", clip},
      {"-p", "2602", "--video-codec", "wmv2", clip},
      {"-p", "2602", "--frame-rate", "26", clip},
      {"-p", "2700", "--size", "320x240", clip},  // an audio profile has no frame size
  };
  for (const TArgs& args : cases) {
    const TProgramResult r = Run(args);
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    EXPECT_EQ(r.Status, 2) << shown << "\n" << r.Err;
    EXPECT_NE(r.Err.find("Try 'marten-convert --help'"), std::string::npos) << shown << r.Err;
  }
  // All cases share out, so an empty folder shows that no case wrote anything.
  EXPECT_TRUE(fs::is_empty(out.Path())) << "nothing is written on bad usage";
}

// A home folder where the settings folder cannot be made (read-only, or as here a file in the
// way, which stops root as well): a conversion needs no settings written, so it goes on from the
// delivered settings and says so; storing parameters is refused.
TEST_F(ConvertProgramTest, ASettingsFolderThatCannotBeMadeLeavesTheDeliveredSettings) {
  // A plain file named "file" blocks making "file/settings" as a folder.
  test::WriteFile(config.File("file"), "");
  const std::string unusable = config.File("file/settings");
  // The delivered settings file sits in the source data folder, and the listing must name it in
  // its notice.
  const std::string delivered = std::string(MARTEN_SOURCE_DATA_DIR) + "/martenridadidudavodi.ini";
  const struct {
    TArgs Args;
    int Status;
    const char* Err;
  } cases[] = {
      {Join(AsSourceMpeg4Profile(), {"-q", "-d", out.Path(), AacClip()}), 0,
       "this run uses the delivered "},
      {{"--list-profiles"}, 0, "this run uses the delivered "},
      {{"-p", "2602", "--size", "320x240", "--save"}, 1, "cannot store the parameters"},
  };
  for (const auto& c : cases) {
    // Each run reports the folder it could not prepare, then its own outcome: a conversion or
    // listing goes on with status 0, while --save fails with status 1.
    const TProgramResult r = RunConvert(unusable, c.Args);
    EXPECT_EQ(r.Status, c.Status) << r.Err;
    EXPECT_NE(r.Err.find("cannot prepare the settings folder " + unusable), std::string::npos)
        << r.Err;
    EXPECT_NE(r.Err.find(c.Err), std::string::npos) << r.Err;
  }
  EXPECT_NE(RunConvert(unusable, {"--list-profiles"}).Err.find(delivered), std::string::npos);
  // The conversion case wrote its output under the source's base name with "_(new)" added.
  EXPECT_GT(FileSize(out.File("cli-aac-2s_(new).mp4")), 0);
}

TEST_F(ConvertProgramTest, HelpAndVersion) {
  const TProgramResult help = Run({"--help"});
  EXPECT_EQ(help.Status, 0);
  EXPECT_NE(help.Out.find("Usage: marten-convert"), std::string::npos);
  EXPECT_NE(help.Out.find("--effects"), std::string::npos);
  const TProgramResult version = Run({"--version"});
  EXPECT_EQ(version.Status, 0);
  EXPECT_EQ(version.Out.rfind("marten-convert ", 0), 0u);
}

TEST_F(ConvertProgramTest, ListProfilesShowsEveryGroupWithItsCodes) {
  const TProgramResult r = Run({"--list-profiles"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  // 133 is the count of profile lines, each naming its file pattern with "(*."; exactly one
  // profile is marked current.
  EXPECT_EQ(LinesWith(r.Out, "(*.").size(), 133u);
  EXPECT_NE(r.Out.find("General Video formates\n"), std::string::npos);
  EXPECT_NE(r.Out.find("   2602  MPEG-4 Video (*.mp4)"), std::string::npos);
  EXPECT_NE(r.Out.find("   2717  MMF - Yamaha SMAF audio (*.mmf)"), std::string::npos);
  EXPECT_EQ(LinesWith(r.Out, "[current]").size(), 1u);
  EXPECT_TRUE(FileExists(SettingsFile())) << "the first start copies the delivered settings";
}

TEST_F(ConvertProgramTest, InfoPrintsEachReadableFileAndFailsForTheOthers) {
  const TProgramResult r = Run({"--info", AacClip(), out.File("missing.avi")});
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Out.find("Format Name: matroska,webm"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("320x240"), std::string::npos);
  EXPECT_NE(r.Err.find("cannot open " + out.File("missing.avi")), std::string::npos) << r.Err;
  EXPECT_EQ(Run({"--info", AacClip()}).Status, 0);
}

TEST_F(ConvertProgramTest, ShowProfilePrintsTheRunsOptionsWithoutStoringThem) {
  // The listing run creates the settings file, giving a copy to compare against afterwards.
  ASSERT_EQ(Run({"--list-profiles"}).Status, 0);  // makes the settings file
  const std::string before = ReadFile(SettingsFile());
  // The profile is chosen by its display name here; the codec "h264" shows up as the encoder
  // libx264 with its matching preset.
  const TProgramResult r = Run({"--show-profile", "-p", "MPEG-4 Video (*.mp4)", "--size", "640x360",
                                "--fit", "full", "--video-codec", "h264", AacClip()});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_NE(r.Out.find("Profile 2602: MPEG-4 Video (*.mp4)"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("paraVideoSize = 640x360"), std::string::npos);
  EXPECT_NE(r.Out.find("paraVideoEncoder = libx264"), std::string::npos);
  EXPECT_NE(r.Out.find("Output.FrameSize = \"640x360\""), std::string::npos);
  EXPECT_NE(r.Out.find("Output.VideoCodec = \"libx264\""), std::string::npos);
  EXPECT_NE(r.Out.find("Output.VideoPreset = \"libx264-mp4\""), std::string::npos);
  EXPECT_EQ(ReadFile(SettingsFile()), before) << "per-run parameters are never written back";
}

// The fit as the options show it: a phone clip turned upright before its letterbox, a wide
// picture on a DVD that says 16:9.
TEST_F(ConvertProgramTest, ShowProfilePrintsTheFitsFrameAndFilters) {
  // The 320x180 source carries a quarter turn, so it is turned upright before it is fitted.
  const std::string turned = MakeTurnedMedia(
      "cli-turned90.mp4", "-f lavfi -i testsrc=size=320x180:rate=10:duration=0.3 -c:v mpeg4", 90);
  TProgramResult r =
      Run({"--show-profile", "-p", "2602", "--size", "640x480", "--fit", "lbox", turned});
  ASSERT_EQ(r.Status, 0) << r.Err;
  // The pad offset 184 is (640 - 272) / 2, which centres a picture 272 wide in the 640-wide frame.
  EXPECT_NE(r.Out.find("Output.VideoFilters = \"transpose=clock,pad=640:480:184:0\""),
            std::string::npos)
      << r.Out;
  EXPECT_NE(r.Out.find("Output.FrameSize = \"480x272\""), std::string::npos);
  const std::string wide =
      MakeMedia("cli-wide.mkv", "-f lavfi -i testsrc=size=320x180:rate=10:duration=0.3 -c:v mpeg4");
  // With profile 2201 the wide source gets the 16:9 aspect and a pad with zero offsets.
  r = Run({"--show-profile", "-p", "2201", "--fit", "lbox", wide});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_NE(r.Out.find("Output.FrameAspectRatio = \"16:9\""), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("Output.VideoFilters = \"pad=720:576:0:0\""), std::string::npos);
}

TEST_F(ConvertProgramTest, SaveStoresTheParametersWithTheirListPositions) {
  // --save with no FILE stores the parameters and converts nothing.
  const TProgramResult r =
      Run({"-p", "2602", "--video-bitrate", "2000", "--volume", "150", "--save"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  const TIniFile settings(SettingsFile());
  EXPECT_EQ(settings.ReadString("formatInfo2602", "paraVideoBitRate", ""), "2000");
  // Each value is stored with its list position, and parameters not given keep what the file held.
  EXPECT_EQ(settings.ReadString("formatInfo2602", "iVideoBitRate", ""), "4");
  // --volume 150 is stored as 384, which is 1.5 times 256.
  EXPECT_EQ(settings.ReadString("formatInfo2602", "paraVolume", ""), "384");
  EXPECT_EQ(settings.ReadString("formatInfo2602", "paraVideoSize", ""), "640x480") << "kept";
}

TEST_F(ConvertProgramTest, RawModeCopiesStreamsAndNeverReplacesAFileUnasked) {
  const std::string clip = AacClip();
  const std::string target = out.File("copy.mkv");
  // Raw mode uses no profile; the output options, joined by "<CRLF>", copy both streams.
  const TArgs raw = {"--raw", "--output-options", "vcodec=copy<CRLF>acodec=copy", "-o", target};
  const TProgramResult r = Run(Join(raw, {clip}));
  ASSERT_EQ(r.Status, 0) << r.Err;
  // A success prints one "SOURCE -> TARGET" line on stdout.
  EXPECT_EQ(r.Out, clip + " -> " + target + "\n");
  // The probe needs the codec libraries loaded before LoadFile.
  ASSERT_TRUE(CodecLoader::LoadSet(ProbeLibraries()));
  TMediaProbe probe;
  ASSERT_TRUE(probe.LoadFile(target));
  TVideoStreamInfo video;
  TAudioStreamInfo audio;
  probe.GetVideoStreamInfo(-1, video);
  probe.GetAudioStreamInfo(-1, audio);
  // The copied streams keep the source's codecs, checked by name prefix.
  EXPECT_EQ(video.CodecName.rfind("mpeg4", 0), 0u) << video.CodecName;
  EXPECT_EQ(audio.CodecName.rfind("aac", 0), 0u) << audio.CodecName;
  probe.Close();

  const long long size = FileSize(target);
  // Without --overwrite the existing file is refused with status 1 and keeps its size.
  const TProgramResult again = Run(Join(raw, {clip}));
  EXPECT_EQ(again.Status, 1);
  EXPECT_NE(again.Err.find("exists"), std::string::npos) << again.Err;
  EXPECT_EQ(FileSize(target), size);
  EXPECT_EQ(Run(Join(raw, {"--overwrite", clip})).Status, 0);

  // Not even --overwrite lets a file replace itself.
  fs::copy_file(clip, out.File("self.mkv"));
  // Source and target are one path, so even -y is refused and the file keeps its size.
  const TProgramResult self =
      Run({"--raw", "-o", out.File("self.mkv"), "-y", out.File("self.mkv")});
  EXPECT_EQ(self.Status, 1);
  EXPECT_EQ(FileSize(out.File("self.mkv")), FileSize(clip));
}

TEST_F(ConvertProgramTest, AMissingInputInTheMiddleIsSkippedAndTheBatchGoesOn) {
  fs::copy_file(AacClip(), out.File("first.mkv"));
  fs::copy_file(AacClip(), out.File("third.mkv"));
  const std::string dest = out.File("converted");
  // The middle file does not exist; it is reported, the other two are still converted, and the run
  // ends with status 1.
  const TProgramResult r =
      Run(Join(AsSourceMpeg4Profile(),
               {"-d", dest, out.File("first.mkv"), out.File("second.mkv"), out.File("third.mkv")}));
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find("cannot open " + out.File("second.mkv")), std::string::npos) << r.Err;
  EXPECT_GT(FileSize(dest + "/first_(new).mp4"), 0) << r.Err;
  EXPECT_GT(FileSize(dest + "/third_(new).mp4"), 0) << r.Err;
  // Only the two outputs exist; nothing is made for the missing file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dest), fs::directory_iterator()), 2);
  EXPECT_EQ(LinesWith(r.Out, " -> ").size(), 2u);
  EXPECT_EQ(r.Err.find("\x1b["), std::string::npos) << "no live lines without a terminal";
}

TEST_F(ConvertProgramTest, OutputNamesNeverReplaceAFile) {
  // Same base name twice in one batch, then the whole batch again.
  fs::create_directories(out.File("a"));
  fs::create_directories(out.File("b"));
  fs::copy_file(AacClip(), out.File("a/clip.mkv"));
  fs::copy_file(AacClip(), out.File("b/clip.mkv"));
  // Both inputs are named clip.mkv and go to one folder, and the same batch runs twice.
  const TArgs args = Join(AsSourceMpeg4Profile(),
                          {"-d", out.File("o"), out.File("a/clip.mkv"), out.File("b/clip.mkv")});
  ASSERT_EQ(Run(args).Status, 0);
  ASSERT_EQ(Run(args).Status, 0);
  // Each new output takes the next free suffix, so four conversions of one name give four distinct
  // files.
  for (const char* name :
       {"clip_(new).mp4", "clip_(new_1).mp4", "clip_(new_2).mp4", "clip_(new_3).mp4"}) {
    EXPECT_GT(FileSize(out.File(std::string("o/") + name)), 0) << name;
  }
}

TEST_F(ConvertProgramTest, FailuresAreReportedWithTheirMessages) {
  // Refused while the task is set up.
  const TProgramResult setUp = Run(
      {"--raw", "--output-options", "vcodec=no_such_codec", "-o", out.File("x.mkv"), AacClip()});
  EXPECT_EQ(setUp.Status, 1);
  EXPECT_NE(setUp.Err.find(AacClip() + " -> " + out.File("x.mkv") + ": "), std::string::npos)
      << setUp.Err;
  EXPECT_NE(setUp.Err.find("Unknown encoder 'no_such_codec'"), std::string::npos) << setUp.Err;
  EXPECT_EQ(setUp.Out, "");

  // Failed when the task runs: H.263 knows no 320x240 pictures.
  const TProgramResult run =
      Run({"--raw", "--output-options", "vcodec=h263", "-o", out.File("y.mkv"), AacClip()});
  EXPECT_EQ(run.Status, 1);
  // A failure while the task runs is reported as "marten-convert: SOURCE: message" instead.
  EXPECT_NE(run.Err.find("marten-convert: " + AacClip() + ": Error while opening encoder"),
            std::string::npos)
      << run.Err;
  EXPECT_EQ(run.Out, "");
  EXPECT_FALSE(FileExists(out.File("y.mkv"))) << "an empty output is not left behind";
}

TEST_F(ConvertProgramTest, TrimConvertsOnlyTheRange) {
  // The range 0.5-1.5 lasts one second, so both streams must come out close to 1000000 µs.
  const TProgramResult r =
      Run(Join(AsSourceMpeg4Profile(), {"--trim", "0.5-1.5", "-o", out.File("t.mp4"), AacClip()}));
  ASSERT_EQ(r.Status, 0) << r.Err;
  ASSERT_TRUE(CodecLoader::LoadSet(ProbeLibraries()));
  TMediaProbe probe;
  ASSERT_TRUE(probe.LoadFile(out.File("t.mp4")));
  TVideoStreamInfo video;
  probe.GetVideoStreamInfo(-1, video);
  EXPECT_GE(video.DurationUS, 900000);
  EXPECT_LE(video.DurationUS, 1200000);
  TAudioStreamInfo audio;
  probe.GetAudioStreamInfo(-1, audio);
  EXPECT_GE(audio.DurationUS, 900000);
  EXPECT_LE(audio.DurationUS, 1150000);
}

// Every fit mode with a crop gives the profile's frame size.
TEST_F(ConvertProgramTest, CropWorksWithEveryFitMode) {
  ASSERT_TRUE(CodecLoader::LoadSet(ProbeLibraries()));
  // The bands 20,20,40,60 are removed first; every fit must still reach the 320x240 frame asked
  // for.
  for (const char* fit : {"full", "lbox", "pan", "center"}) {
    SCOPED_TRACE(fit);
    const std::string target = out.File(std::string(fit) + ".mp4");
    const TProgramResult r = Run({"-p", "2602", "--size", "320x240", "--fit", fit, "--crop",
                                  "20,20,40,60", "-o", target, AacClip()});
    ASSERT_EQ(r.Status, 0) << r.Err;
    TMediaProbe probe;
    ASSERT_TRUE(probe.LoadFile(target));
    TVideoStreamInfo video;
    probe.GetVideoStreamInfo(-1, video);
    EXPECT_EQ(video.Width, 320);
    EXPECT_EQ(video.Height, 240);
  }
}

// The first picture of a file as 24-bit blue-green-red pixels, decoded by the ffmpeg program.
std::string FirstPictureBgr(const std::string& file) {
  std::string pixels;
  // The decoded picture goes to stdout as raw bytes and is captured into pixels; ffmpeg must exit
  // with 0.
  EXPECT_EQ(RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(file) +
                           " -frames:v 1 -f rawvideo -pix_fmt bgr24 -",
                       &pixels),
            0);
  return pixels;
}

// The effects reach every picture: a flat colour comes out as the routines turn it.
TEST_F(ConvertProgramTest, EffectsAreDrawnIntoThePictures) {
  // A flat 64x48 colour in a lossless codec with full-resolution colour planes makes every source
  // pixel equal.
  const std::string flat = MakeMedia("cli-flat-colour.mkv",
                                     "-f lavfi -i color=c=0x3c64a0:size=64x48:rate=10:duration=1 "
                                     "-c:v ffv1 -pix_fmt yuv444p");
  ASSERT_FALSE(flat.empty());
  // The four values are brightness 300, contrast 30, saturation 200 and exposure 64.
  const TPictureEffects effects{300, 30, 200, 64};
  const TProgramResult r = Run({"--raw", "--output-options", "vcodec=ffv1", "--effects",
                                "300,30,200,64", "-o", out.File("fx.mkv"), flat});
  ASSERT_EQ(r.Status, 0) << r.Err;
  const std::string before = FirstPictureBgr(flat), after = FirstPictureBgr(out.File("fx.mkv"));
  ASSERT_EQ(before.size(), 64u * 48u * 3u);
  ASSERT_EQ(after.size(), before.size());
  // The expected colour comes from the same effect routine run over a one-pixel bitmap of the
  // source colour.
  TBitmap24 expected(1, 1);
  expected.Fill(before[0], before[1], before[2]);
  ApplyConversionEffects(expected, effects);
  // The picture goes through 4:4:4 YUV and back on both sides: a level or two either way.
  for (size_t i : {size_t{0}, size_t{(64 * 24 + 31) * 3}, after.size() - 3}) {
    // The pixels checked are the first, the one at row 24 column 31, and the last.
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(static_cast<uint8_t>(after[i + c]), expected.Bits()[c], 3) << "channel " << c;
    }
  }
  // In blue-green-red order index 2 is red; it must move by more than 20 levels.
  EXPECT_GT(std::abs(static_cast<uint8_t>(after[2]) - static_cast<uint8_t>(before[2])), 20)
      << "the effect is visible";

  // With a profile and a crop, as the application converts a row: the picture is cut to what the
  // crop leaves and still carries the effect (MPEG-4 is lossy: a few levels either way).
  const TProgramResult cropped =
      Run(Join(AsSourceMpeg4Profile(), {"--crop", "8,8,16,16", "--effects", "300,30,200,64", "-o",
                                        out.File("fx.mp4"), flat}));
  ASSERT_EQ(cropped.Status, 0) << cropped.Err;
  ASSERT_TRUE(CodecLoader::LoadSet(ProbeLibraries()));
  TMediaProbe probe;
  ASSERT_TRUE(probe.LoadFile(out.File("fx.mp4")));
  TVideoStreamInfo video;
  probe.GetVideoStreamInfo(-1, video);
  // The bands 8,8,16,16 take 16 rows and 32 columns away, leaving 32 x 32.
  EXPECT_EQ(video.Width, 64 - 32);
  EXPECT_EQ(video.Height, 48 - 16);
  const std::string small = FirstPictureBgr(out.File("fx.mp4"));
  ASSERT_EQ(small.size(), 32u * 32u * 3u);
  // The middle pixel is at row 16, column 16 of the 32-wide picture.
  const size_t middle = (32 * 16 + 16) * 3;
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(static_cast<uint8_t>(small[middle + c]), expected.Bits()[c], 6) << "channel " << c;
  }
}

// Every picture of a file as 24-bit blue-green-red pixels, in order, as the ffmpeg program
// decodes them.
std::vector<std::string> PicturesBgr(const std::string& file, int width, int height) {
  std::string pixels;
  // -fps_mode passthrough keeps frames as stored, neither duplicated nor dropped, so picture
  // counts match the file.
  EXPECT_EQ(RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(file) +
                           " -fps_mode passthrough -f rawvideo -pix_fmt bgr24 -",
                       &pixels),
            0);
  const size_t size = static_cast<size_t>(width) * height * 3;
  std::vector<std::string> pictures;
  // The bytes are cut into whole pictures of width × height × 3; a trailing partial picture is
  // dropped.
  for (size_t at = 0; at + size <= pixels.size(); at += size) {
    pictures.push_back(pixels.substr(at, size));
  }
  return pictures;
}

// How many pixels of a rectangle of a 64-pixel-wide picture are close to a colour.
int PixelsNear(const std::string& picture, int left, int top, int right, int bottom,
               std::array<int, 3> bgr) {
  int n = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      // The row stride is fixed at 64 pixels, so only 64-wide pictures give right answers.
      const size_t i = static_cast<size_t>(y * 64 + x) * 3;
      bool near = true;
      // A pixel counts when each of its three channels lies within 4 levels of the colour.
      for (int c = 0; c < 3; ++c)
        near &= std::abs(static_cast<uint8_t>(picture[i + c]) - bgr[c]) <= 4;
      n += near;
    }
  }
  return n;
}

// A text and an image watermark shown in second 5 only are in the pictures from 5.0 to 5.9 s
// (10 a second) and in no other; the other pictures come out as they went in.
TEST_F(ConvertProgramTest, WatermarksAreDrawnInTheirSecondsOnly) {
  // Seven seconds at 10 pictures a second give 70 pictures.
  const std::string clip = MakeMedia("cli-flat-7s.mkv",
                                     "-f lavfi -i color=c=0x3c64a0:size=64x48:rate=10:duration=7 "
                                     "-c:v ffv1 -pix_fmt yuv444p");
  ASSERT_FALSE(clip.empty());
  // The image watermark is an 8x6 white BMP.
  ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -f lavfi -i color=c=white:size=8x6 -frames:v 1 " +
                       ShellQuote(out.File("mark.bmp"))),
            0);
  const TProgramResult r =
      Run({"--raw", "--output-options", "vcodec=ffv1", "--watermark-text",
           "T@2,2,size=9,color=ff0000,back=ffff00,time=5-5", "--watermark-image",
           out.File("mark.bmp") + "@40,30,time=5-5", "-o", out.File("marked.mkv"), clip});
  ASSERT_EQ(r.Status, 0) << r.Err;
  const std::vector<std::string> before = PicturesBgr(clip, 64, 48);
  const std::vector<std::string> after = PicturesBgr(out.File("marked.mkv"), 64, 48);
  ASSERT_EQ(before.size(), 70u);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    SCOPED_TRACE("picture " + std::to_string(i));
    // Pictures 50 to 59 are second 5; every other one must be byte-for-byte unchanged.
    if (i < 50 || i >= 60) {
      ASSERT_EQ(after[i], before[i]);
      continue;
    }
    // The 8x6 image at 40,30 covers exactly 48 pixels, all white, and nothing to its right.
    EXPECT_EQ(PixelsNear(after[i], 40, 30, 48, 36, {255, 255, 255}), 48) << "the whole image";
    EXPECT_EQ(PixelsNear(after[i], 48, 30, 56, 36, {255, 255, 255}), 0) << "beside the image";
    // In blue-green-red order {0,255,255} is yellow, the back colour, and {0,0,255} is red, the
    // text colour.
    EXPECT_GT(PixelsNear(after[i], 2, 2, 12, 12, {0, 255, 255}), 20) << "the text's background";
    EXPECT_GT(PixelsNear(after[i], 2, 2, 12, 16, {0, 0, 255}), 3) << "the text";
    // The text box starts at row 2, so rows 0 and 1 hold no yellow.
    EXPECT_EQ(PixelsNear(after[i], 0, 0, 64, 2, {0, 255, 255}), 0) << "above the text box";
  }
}

// A phone clip stored lying (96 x 64 with a display matrix of a quarter turn clockwise) comes out
// upright (64 x 96); a text placed at the top left of that upright picture is there, running
// level: its box is wider than tall and touches the top and the left edge.
TEST_F(ConvertProgramTest, AWatermarkOnATurnedClipStandsUprightWhereItWasPlaced) {
  const std::string clip =
      MakeTurnedMedia("cli-turned.mp4",
                      "-f lavfi -i color=c=0x3c64a0:size=96x64:rate=10:duration=1 -c:v mpeg4 "
                      "-q:v 2",
                      90);
  ASSERT_FALSE(clip.empty());
  const TProgramResult r =
      Run(Join(AsSourceMpeg4Profile(),
               {"--output-options", "vcodec=ffv1", "--watermark-text",
                "MMMM@0,0,size=9,color=ff0000,back=ffff00", "-o", out.File("turned.mkv"), clip}));
  ASSERT_EQ(r.Status, 0) << r.Err;
  std::string size;
  // ffprobe prints "width,height" for the video stream; the output must read 64,96.
  ASSERT_EQ(RunCommand("ffprobe -v error -select_streams v -show_entries stream=width,height "
                       "-of csv=p=0 " +
                           ShellQuote(out.File("turned.mkv")),
                       &size),
            0);
  ASSERT_EQ(size.substr(0, 5), "64,96") << "upright";
  const std::vector<std::string> pictures = PicturesBgr(out.File("turned.mkv"), 64, 96);
  ASSERT_FALSE(pictures.empty());
  const std::string& first = pictures.front();
  // The yellow box's extent.
  int left = 64, top = 96, right = -1, bottom = -1;
  // The extent starts inverted so the first yellow pixel sets all four edges; right stays -1 when
  // none is found.
  for (int y = 0; y < 96; ++y) {
    for (int x = 0; x < 64; ++x) {
      // A one-pixel rectangle tests a single pixel.
      if (PixelsNear(first, x, y, x + 1, y + 1, {0, 255, 255}) == 1) {
        left = std::min(left, x), top = std::min(top, y);
        right = std::max(right, x), bottom = std::max(bottom, y);
      }
    }
  }
  ASSERT_GE(right, 0) << "no box";
  EXPECT_LE(left, 1);
  EXPECT_LE(top, 1);
  // A box more than twice as wide as tall shows the text was not turned with the picture.
  EXPECT_GT(right - left, 2 * (bottom - top)) << "the text runs level";
  // The red letters, softened by the output's half-resolution colour planes: red, not yellow.
  int letters = 0;
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      // A letter pixel has strong red and weak green, which the yellow back does not.
      const size_t i = static_cast<size_t>(y * 64 + x) * 3;
      letters +=
          static_cast<uint8_t>(first[i + 2]) > 160 && static_cast<uint8_t>(first[i + 1]) < 150;
    }
  }
  EXPECT_GT(letters, 5) << "the text";
}

// An image that cannot be read fails each picture it is due in, with the hook's error line, and
// leaves every picture as it was; the conversion itself goes on.
TEST_F(ConvertProgramTest, UnreadableWatermarkImageLeavesThePictures) {
  const std::string clip = MakeMedia("cli-flat-1s.mkv",
                                     "-f lavfi -i color=c=0x3c64a0:size=64x48:rate=10:duration=1 "
                                     "-c:v ffv1 -pix_fmt yuv444p");
  ASSERT_FALSE(clip.empty());
  // The image file does not exist.
  const TProgramResult r =
      Run({"--raw", "--output-options", "vcodec=ffv1", "--watermark-image",
           out.File("missing.bmp") + "@0,0", "-o", out.File("unmarked.mkv"), clip});
  // The conversion still ends with status 0.
  ASSERT_EQ(r.Status, 0) << r.Err;
  const std::string line =
      "Error occurs OnCustomHook: cannot read the image " + out.File("missing.bmp");
  int lines = 0;
  // Counts separate occurrences; one second at 10 pictures a second gives 10 pictures and so 10
  // lines.
  for (size_t at = 0; (at = r.Err.find(line, at)) != std::string::npos; at += line.size()) ++lines;
  EXPECT_EQ(lines, 10) << r.Err;
  const std::vector<std::string> before = PicturesBgr(clip, 64, 48);
  ASSERT_EQ(before.size(), 10u);
  // Each output picture equals its input.
  EXPECT_EQ(PicturesBgr(out.File("unmarked.mkv"), 64, 48), before);
}

TEST_F(ConvertProgramTest, JsonGivesOneObjectPerProgressAndTerminateEvent) {
  // re=1 reads the input at its own pace, so the two-second clip yields several progress events.
  const TProgramResult r = Run(Join(
      AsSourceMpeg4Profile(), {"--json", "--input-options", "re=1", "-d", out.Path(), AacClip()}));
  ASSERT_EQ(r.Status, 0) << r.Err;
  std::istringstream lines(r.Out);
  int objects = 0;
  // Every stdout line must be a single JSON object opening with its "event" key.
  for (std::string line; std::getline(lines, line); ++objects) {
    EXPECT_EQ(line.rfind("{\"event\":\"", 0), 0u) << line;
    EXPECT_EQ(line.back(), '}') << line;
  }
  EXPECT_GE(LinesWith(r.Out, "\"event\":\"progress\",\"task\":0").size(), 2u) << r.Out;
  const auto ends = LinesWith(r.Out, "\"event\":\"terminate\"");
  // There are two terminate events: task 0 for the file, then task -1 for the whole run.
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_NE(ends[0].find("\"task\":0,\"source\":"), std::string::npos);
  EXPECT_NE(ends[0].find("\"finished\":true,\"failed\":false"), std::string::npos) << ends[0];
  EXPECT_EQ(ends[1],
            "{\"event\":\"terminate\",\"task\":-1,\"finished\":true,\"failed\":false,"
            "\"error\":\"\"}");
  // In JSON mode a successful run writes nothing to stderr.
  EXPECT_EQ(r.Err, "");
}

// Read at their own pace, each clip lasts two seconds: with two jobs the second task reports
// progress before the first ends, with one job only after it.
TEST_F(ConvertProgramTest, JobsTwoRunsTwoTasksAtOnce) {
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    TempDir dest;
    // The same clip twice, so the outputs get _(new) and _(new_1).
    const TProgramResult r =
        Run(Join(AsSourceMpeg4Profile(), {"--json", "--jobs", jobs, "--input-options", "re=1", "-d",
                                          dest.Path(), AacClip(), AacClip()}));
    ASSERT_EQ(r.Status, 0) << r.Err;
    // Compares the line where task 0 ends with the line where task 1 first reports.
    const int firstEnds = LineOf(r.Out, "\"event\":\"terminate\",\"task\":0");
    const int secondReports = LineOf(r.Out, "\"event\":\"progress\",\"task\":1");
    ASSERT_GE(firstEnds, 0);
    ASSERT_GE(secondReports, 0);
    if (std::string(jobs) == "2") {
      EXPECT_LT(secondReports, firstEnds) << r.Out;
    } else {
      EXPECT_GT(secondReports, firstEnds) << r.Out;
    }
    EXPECT_GT(FileSize(dest.File("cli-aac-2s_(new).mp4")), 0);
    EXPECT_GT(FileSize(dest.File("cli-aac-2s_(new_1).mp4")), 0);
  }
}

TEST_F(ConvertProgramTest, CtrlCStopsTheRunningTaskAndItsFileKeepsATrailer) {
  const std::string target = out.File("partial.mp4");
  // Starts the program in the background so the test can watch its output and signal it.
  TConvertRun run(config.Path(), Join(AsSourceMpeg4Profile(), {"--json", "--input-options", "re=1",
                                                               "-o", target, AacClip(8)}));
  // The pattern waits for a time_us of seven digits, 1000000 to 9999999 µs, so at least a second
  // has been converted.
  ASSERT_TRUE(run.WaitForOutput(std::regex("\"time_us\":[1-9][0-9]{6},")));  // a second or more
  run.Signal(SIGINT);
  const TProgramResult r = run.Wait();
  // 130 is 128 plus SIGINT's number 2, the usual status for a run stopped by Ctrl-C.
  EXPECT_EQ(r.Status, 130) << r.Err;
  EXPECT_NE(r.Err.find("stopped"), std::string::npos) << r.Err;
  const auto ends = LinesWith(r.Out, "\"event\":\"terminate\",\"task\":0");
  ASSERT_EQ(ends.size(), 1u) << r.Out;
  // The stopped task is reported as neither finished nor failed.
  EXPECT_NE(ends[0].find("\"finished\":false,\"failed\":false"), std::string::npos) << ends[0];

  // An MP4 is readable only when its trailer (the index) was written.
  ASSERT_TRUE(CodecLoader::LoadSet(ProbeLibraries()));
  TMediaProbe probe;
  ASSERT_TRUE(probe.LoadFile(target)) << probe.LastError();
  TFileStreamInfo info;
  probe.GetFileStreamInfo(info);
  // The partial file lasts more than half a second and less than 7 s, so it holds only part of the
  // clip.
  EXPECT_GT(info.Duration, 500000);
  EXPECT_LT(info.Duration, 7000000);
}

}  // namespace
}  // namespace marten::test
