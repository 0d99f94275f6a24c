#include <gtest/gtest.h>

#include <iostream>

#include "ProfileTestSupport.h"
#include "codec/CodecLoader.h"
#include "profiles/OptionBuilder.h"

namespace marten {
namespace {

using test::TProfileFiles;
using test::TScriptedMessages;

constexpr int kCode = 2105;  // any code: the tests write their own sections

// A catalogue section with ranges that the tests rely on.
const char* const kCatalogue =
    "[formatInfo2105]\n"
    "Format=mp4\n"
    "VideoBitRate=as source,256,512,1000,3000\n"
    "SampleRate=as source,8000,22050,44100,48000\n"
    "AudioBitRate=32,64,128\n"
    "paraVideoBitRate=800\n"
    "paraSampleRate=22050\n"
    "paraAudioBitRate=96\n";

struct TBuilt {
  TOutputOptions Output;
  TInputOptions Input;
  TScriptedMessages Messages;
};

class OptionBuilderTest : public ::testing::Test {
 protected:
  // Builds with the given settings section lines for a 720x576 source with sound.
  void Build(const std::string& settingsLines, TBuilt& built, const TFitValues& fit = {},
             const TSourceValues* source = nullptr) {
    files_.WriteCatalogue(catalogue_);
    files_.WriteSettings("[formatInfo2105]\n" + settingsLines);
    BuildJobOptions(files_.Global, built.Messages, fit, kCode, built.Output,
                    source ? *source : source_, built.Input);
  }

  // The usual source with another picture.
  TSourceValues Picture(int width, int height, int sarNum = 1, int sarDen = 1,
                        int rotation = 0) const {
    TSourceValues source = source_;
    source.Width = width;
    source.Height = height;
    source.SampleAspectNum = sarNum;
    source.SampleAspectDen = sarDen;
    source.Rotation = rotation;
    return source;
  }

  TProfileFiles files_;
  std::string catalogue_ = kCatalogue;
  TSourceValues source_{1, 44100, 192000, 900000, 720, 576};
};

TEST(ChoiceListRangeTest, BoundsOfTheLists) {
  struct {
    const char* List;
    double Value;
    bool Expected;
  } cases[] = {
      {"as source,8000,11025,22050,44100,48000", 8000, true},
      {"as source,8000,11025,22050,44100,48000", 48000, true},
      {"as source,8000,11025,22050,44100,48000", 7999, false},
      {"as source,8000,11025,22050,44100,48000", 96000, false},
      {"AS Source,1,5", 3, true},
      {"22050,44100", 22050, true},  // one comma: both bounds are the first entry
      {"22050,44100", 44100, false},
      {"as source,44100", 44100, true},
      {"as source,44100", 48000, false},
      {"32,64,128", 192, false},
      {"32,64,128", 64, true},
      {"as source,", 1, false},
      {",8000,9000", 8500, false},
      {"8000", 8000, false},
      {"null", 0, false},
      {"", 0, false},
      {"a,b", 0, false},
      {"8000,x", 8000, true},  // the entry after a single comma is never read
      {"x,8000,9000", 8500, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChoiceListRangeContains(c.List, c.Value), c.Expected) << c.List << " " << c.Value;
  }
}

TEST_F(OptionBuilderTest, SourceValueInRangeReadsTheCatalogueInItsUnits) {
  files_.WriteCatalogue(kCatalogue);
  const TIniFile catalogue(files_.Global.FormatFile());
  const std::string section = "formatInfo2105";
  EXPECT_TRUE(SourceValueInRange(catalogue, "audiobitrate", 64000, section));
  EXPECT_FALSE(SourceValueInRange(catalogue, "audiobitrate", 192000, section));
  EXPECT_TRUE(SourceValueInRange(catalogue, "videobitrate", 900000, section));
  EXPECT_TRUE(SourceValueInRange(catalogue, "audiosamplerate", 44100, section));
  EXPECT_FALSE(SourceValueInRange(catalogue, "audiosamplerate", -1, section));  // no stream
  EXPECT_FALSE(SourceValueInRange(catalogue, "framerate", 25, section));
  EXPECT_FALSE(SourceValueInRange(catalogue, "audiobitrate", 64000, "formatInfo9"));
}

TEST_F(OptionBuilderTest, LetterboxFrameSizesAndFilters) {
  struct {
    int Sw, Sh;
    const char* Size;
    const char* FrameSize;
    const char* Aspect;
    const char* Filter;
  } cases[] = {
      {720, 576, "320x240", "300x240", "300:240", "pad=320:240:10:0"},
      {1280, 720, "320x240", "320x180", "320:180", "pad=320:240:0:30"},
      {640, 480, "640x480", "640x480", "640:480", "pad=640:480:0:0"},
  };
  for (const auto& c : cases) {
    TBuilt b;
    const TSourceValues source = Picture(c.Sw, c.Sh);
    Build(std::string("paraVideoEncoder=mpeg4\nparaVideoSize=") + c.Size + "\n", b,
          TFitValues{"lbox"}, &source);
    EXPECT_EQ(b.Output.FrameSize, c.FrameSize);
    EXPECT_EQ(b.Output.FrameAspectRatio, c.Aspect);
    EXPECT_EQ(b.Output.VideoFilters, c.Filter);
    EXPECT_TRUE(b.Messages.Shown.empty());
  }
}

TEST_F(OptionBuilderTest, LetterboxFitsTheCroppedPicture) {
  TBuilt b;
  TFitValues fit{"lbox", {8, 8, 10, 10}};
  Build("paraVideoEncoder=mpeg4\nparaVideoSize=320x240\n", b, fit);
  // 700x560 is 5:4: the engine crops, scales to 300x240 and the filter pads.
  EXPECT_EQ(b.Output.VideoFilters, "pad=320:240:10:0");
  EXPECT_EQ(b.Output.FrameSize, "300x240");
  EXPECT_EQ(b.Output.FrameAspectRatio, "300:240");
  EXPECT_EQ(b.Output.CropTop, 8);
  EXPECT_EQ(b.Output.CropBottom, 8);
  EXPECT_EQ(b.Output.CropLeft, 10);
  EXPECT_EQ(b.Output.CropRight, 10);
}

// Regression: the pads came from the uncropped size, so 880x720 of a 1280x720 source was
// squeezed into 320x180 (46 % too flat).
TEST_F(OptionBuilderTest, RegressionLetterboxOfACroppedWidePictureKeepsItsShape) {
  TBuilt b;
  const TSourceValues source = Picture(1280, 720);
  Build("paraVideoEncoder=mpeg4\nparaVideoSize=320x240\n", b, TFitValues{"lbox", {0, 0, 200, 200}},
        &source);
  EXPECT_EQ(b.Output.FrameSize, "292x240");  // 880:720 is 1.222, 292:240 is 1.217
  EXPECT_EQ(b.Output.VideoFilters, "pad=320:240:14:0");
  EXPECT_EQ(b.Output.CropLeft, 200);
  EXPECT_EQ(b.Output.CropRight, 200);
}

// Regression: "full" stretched every source to the frame and called it W:H.
TEST_F(OptionBuilderTest, RegressionFullFrameCarriesTheSourceShape) {
  struct {
    int Sw, Sh, SarNum, SarDen;
    TFitValues Fit;
    const char* Aspect;
  } cases[] = {
      {1280, 720, 1, 1, {"full"}, "16:9"},
      {720, 576, 64, 45, {"full"}, "16:9"},                 // anamorphic PAL
      {720, 576, 16, 15, {"full"}, "320:240"},              // 4:3 PAL: square pixels in 320x240
      {640, 480, 1, 1, {"full"}, "320:240"},                // the frame's own shape: square pixels
      {720, 576, 1, 1, {"full", {2, 4, 6, 8}}, "353:285"},  // 706x570 after the crop
  };
  for (const auto& c : cases) {
    TBuilt b;
    const TSourceValues source = Picture(c.Sw, c.Sh, c.SarNum, c.SarDen);
    Build("paraVideoEncoder=mpeg4\nparaVideoSize=320x240\n", b, c.Fit, &source);
    EXPECT_EQ(b.Output.FrameSize, "320x240") << c.Sw << "x" << c.Sh;
    EXPECT_EQ(b.Output.FrameAspectRatio, c.Aspect) << c.Sw << "x" << c.Sh;
    EXPECT_EQ(b.Output.VideoFilters, "");
    EXPECT_EQ(b.Output.CropTop, c.Fit.Crop.Top);
    EXPECT_EQ(b.Output.CropBottom, c.Fit.Crop.Bottom);
    EXPECT_EQ(b.Output.CropLeft, c.Fit.Crop.Left);
    EXPECT_EQ(b.Output.CropRight, c.Fit.Crop.Right);
  }
}

// Regression: pan and scan cut 1280x720 to 712x720 and scaled it to 320x240.
TEST_F(OptionBuilderTest, RegressionPanAndScanCutsToTheFramesShape) {
  struct {
    int Sw, Sh;
    TFitValues Fit;
    int Left, Right, Top, Bottom;
  } cases[] = {
      {1280, 720, {"pan"}, 160, 160, 0, 0},  // 960x720 stays
      {720, 1280, {"pan"}, 0, 0, 370, 370},  // 720x540 stays
      {640, 480, {"pan"}, 0, 0, 0, 0},
      {1280, 720, {"pan", {0, 0, 10, 0}}, 164, 156, 0, 0},  // record crop, then 1270 to 960
      {1920, 800, {"pan"}, 426, 426, 0, 0},                 // 1068 for 1066.7: one pixel more
  };
  for (const auto& c : cases) {
    TBuilt b;
    const TSourceValues source = Picture(c.Sw, c.Sh);
    Build("paraVideoEncoder=mpeg4\nparaVideoSize=320x240\n", b, c.Fit, &source);
    EXPECT_EQ(b.Output.CropLeft, c.Left) << c.Sw << "x" << c.Sh;
    EXPECT_EQ(b.Output.CropRight, c.Right);
    EXPECT_EQ(b.Output.CropTop, c.Top);
    EXPECT_EQ(b.Output.CropBottom, c.Bottom);
    EXPECT_EQ(b.Output.FrameSize, "320x240");
    EXPECT_EQ(b.Output.FrameAspectRatio, "320:240");
    EXPECT_EQ(b.Output.VideoFilters, "");
  }
}

// Regression: the centred fit set the frame size from the source but its aspect from the target,
// which gave a 16:9 source a 1:1 picture.
TEST_F(OptionBuilderTest, RegressionCenterPadsTheSourceThenScalesWithSquarePixels) {
  struct {
    int Sw, Sh;
    const char* Filter;
    const char* FrameSize;
    const char* Aspect;
  } cases[] = {
      {1280, 720, "pad=1280:960:0:120:black,scale=320:240", "1280x720", "1280:720"},
      {720, 1280, "pad=1708:1280:494:0:black,scale=320:240", "720x1280", "720:1280"},
      {720, 576, "pad=768:576:24:0:black,scale=320:240", "720x576", "720:576"},
      {640, 480, "pad=640:480:0:0:black,scale=320:240", "640x480", "640:480"},
      {641, 481, "pad=642:482:0:0:black,scale=320:240", "641x481", "641:481"},
  };
  for (const auto& c : cases) {
    TBuilt b;
    const TSourceValues source = Picture(c.Sw, c.Sh);
    Build("paraVideoEncoder=mpeg4\nparaVideoSize=320x240\n", b, TFitValues{"center"}, &source);
    EXPECT_EQ(b.Output.VideoFilters, c.Filter);
    EXPECT_EQ(b.Output.FrameSize, c.FrameSize);
    EXPECT_EQ(b.Output.FrameAspectRatio, c.Aspect);
  }
}

// A phone clip stored 1920x1080 and shown turned a quarter clockwise is a 1080x1920 picture.
TEST_F(OptionBuilderTest, TurnedSourcesStandUprightBeforeTheyAreFitted) {
  struct {
    int Rotation;
    const char* Fit;
    const char* Filters;
    const char* FrameSize;
    const char* Aspect;
  } cases[] = {
      {90, "lbox", "transpose=clock,pad=320:240:92:0", "240x136", "240:136"},
      {270, "lbox", "transpose=cclock,pad=320:240:92:0", "240x136", "240:136"},
      {180, "lbox", "hflip,vflip,pad=320:240:0:30", "320x180", "320:180"},
      // 9:16 in a full 320x240 frame: pixels of 27:64, the frame size stored sideways.
      {90, "full", "transpose=clock", "240x320", "81:256"},
      {90, "pan", "transpose=clock", "240x320", "240:320"},
      {90, "", "transpose=clock", "1920x1080", "1920:1080"},  // no fit: its own size, upright
      {0, "", "", "", ""},
  };
  for (const auto& c : cases) {
    TBuilt b;
    const TSourceValues source = Picture(1920, 1080, 1, 1, c.Rotation);
    Build("paraVideoEncoder=mpeg4\nparaVideoSize=320x240\n", b, TFitValues{c.Fit}, &source);
    EXPECT_EQ(b.Output.VideoFilters, c.Filters) << c.Rotation << " " << c.Fit;
    EXPECT_EQ(b.Output.FrameSize, c.FrameSize) << c.Rotation << " " << c.Fit;
    EXPECT_EQ(b.Output.FrameAspectRatio, c.Aspect) << c.Rotation << " " << c.Fit;
  }
  // Pan and scan cuts the turned picture's top and bottom: stored, those are its sides.
  TBuilt pan;
  const TSourceValues source = Picture(1920, 1080, 1, 1, 90);
  Build("paraVideoEncoder=mpeg4\nparaVideoSize=320x240\n", pan, TFitValues{"pan"}, &source);
  EXPECT_EQ(pan.Output.CropLeft, 554);  // 1080 x 810 stays of 1080 x 1920
  EXPECT_EQ(pan.Output.CropRight, 556);
  EXPECT_EQ(pan.Output.CropTop, 0);
}

TEST_F(OptionBuilderTest, AsSourceKeepsTheCroppedUprightPictureAndItsPixels) {
  struct {
    int Sw, Sh, SarNum, SarDen, Rotation;
    TFitValues Fit;
    const char* FrameSize;
    const char* Aspect;
    const char* Filters;
  } cases[] = {
      {720, 576, 64, 45, 0, {"lbox"}, "720x576", "16:9", "pad=720:576:0:0"},
      {1280, 720, 1, 1, 0, {"lbox", {0, 0, 200, 200}}, "880x720", "880:720", "pad=880:720:0:0"},
      {1280, 720, 1, 1, 90, {"full"}, "1280x720", "1280:720", "transpose=clock"},
      {720, 576, 64, 45, 0, {"pan"}, "720x576", "16:9", ""},
  };
  for (const auto& c : cases) {
    TBuilt b;
    const TSourceValues source = Picture(c.Sw, c.Sh, c.SarNum, c.SarDen, c.Rotation);
    Build("paraVideoEncoder=mpeg4\nparaVideoSize=as source\n", b, c.Fit, &source);
    EXPECT_EQ(b.Output.FrameSize, c.FrameSize) << c.Sw << "x" << c.Sh << " " << c.Fit.ZoomMode;
    EXPECT_EQ(b.Output.FrameAspectRatio, c.Aspect) << c.Sw << "x" << c.Sh;
    EXPECT_EQ(b.Output.VideoFilters, c.Filters) << c.Sw << "x" << c.Sh;
  }
}

TEST_F(OptionBuilderTest, UnknownFitModeOnlySetsCodecAndRates) {
  TBuilt b;
  Build("paraVideoEncoder=mpeg4\nparaVideoSize=320x240\n", b, TFitValues{"stretch"});
  EXPECT_EQ(b.Output.FrameSize, "");
  EXPECT_EQ(b.Output.VideoFilters, "");
  EXPECT_EQ(b.Output.VideoCodec, "mpeg4");
}

TEST_F(OptionBuilderTest, FiltersAreAppendedToWhatIsThere) {
  TBuilt b;
  b.Output.VideoFilters = "hflip";
  Build("paraVideoEncoder=mpeg4\nparaVideoSize=320x240\n", b, TFitValues{"lbox"});
  EXPECT_EQ(b.Output.VideoFilters, "hflip,pad=320:240:10:0");
  // Without a filter of its own the builder leaves the text alone (no dangling comma).
  TBuilt full;
  full.Output.VideoFilters = "hflip";
  Build("paraVideoEncoder=mpeg4\nparaVideoSize=320x240\n", full, TFitValues{"full"});
  EXPECT_EQ(full.Output.VideoFilters, "hflip");
}

TEST_F(OptionBuilderTest, MalformedFrameSizeAsksOnce) {
  struct {
    const char* Lines;
    TMessageAnswer Answer;
    const char* FrameSize;
  } cases[] = {
      {"paraVideoSize=x240\n", maYes, "320x240"},
      {"paraVideoSize=x240\n", maNo, "720x576"},
      {"paraVideoSize=320x\n", maNo, "720x576"},
      {"paraVideoSize=320\n", maNo, "720x576"},
      {"", maYes, "320x240"},  // "null" when absent
      {"paraVideoSize=\n", maNo, "720x576"},
  };
  for (const auto& c : cases) {
    TBuilt b;
    b.Messages.Answers = {c.Answer};
    Build(std::string("paraVideoEncoder=mpeg4\n") + c.Lines, b, TFitValues{"full"});
    ASSERT_EQ(b.Messages.Shown.size(), 1u) << c.Lines;
    EXPECT_EQ(b.Messages.Shown[0].Title, "Warning");
    EXPECT_EQ(b.Messages.Shown[0].Text, "Error output Video Size.Use the default size 320x240?");
    EXPECT_EQ(b.Messages.Shown[0].Icon, miQuestion);
    EXPECT_EQ(b.Messages.Shown[0].Buttons, mbYesNo);
    EXPECT_EQ(b.Output.FrameSize, c.FrameSize) << c.Lines;
  }
}

TEST_F(OptionBuilderTest, SizeTextsThatNeedNoQuestion) {
  struct {
    const char* Size;
    const char* Codec;
    const char* FrameSize;
  } cases[] = {
      {"as source", "mpeg4", "720x576"},
      {"abcx240", "mpeg4", "720x240"},  // an unreadable part takes the source's value
      {"400x300", "mpeg4", "400x300"},
      {"400x300", "h263", "704x576"},
      {"200x100", "h263", "352x288"},
      {"1000x800", "h263", "704x576"},
      {"176x144", "h263", "176x144"},
      {"128x96", "h263", "128x96"},
      // Regression: sizes H.263 does not know made the encoder fail, and "as source" was never
      // snapped.
      {"100x80", "h263", "128x96"},
      {"160x120", "h263", "176x144"},
      {"as source", "h263", "704x576"},
  };
  for (const auto& c : cases) {
    TBuilt b;
    Build(std::string("paraVideoEncoder=") + c.Codec + "\nparaVideoSize=" + c.Size + "\n", b,
          TFitValues{"full"});
    EXPECT_TRUE(b.Messages.Shown.empty()) << c.Size;
    EXPECT_EQ(b.Output.FrameSize, c.FrameSize) << c.Size << " " << c.Codec;
  }
}

TEST_F(OptionBuilderTest, NoVideoStreamDisablesVideoWithoutAQuestion) {
  TBuilt b;
  TSourceValues source = source_;
  source.VideoStreamCount = 0;
  Build("paraVideoEncoder=mpeg4\nparaVideoSize=bad\nparaAudioEncoder=libmp3lame\n", b,
        TFitValues{"lbox"}, &source);
  EXPECT_TRUE(b.Output.DisableVideo);
  EXPECT_TRUE(b.Messages.Shown.empty());
  EXPECT_EQ(b.Output.FrameSize, "");
  EXPECT_EQ(b.Output.VideoBitrate, -1);
  EXPECT_EQ(b.Output.VideoCodec, "mpeg4");
  EXPECT_EQ(b.Output.AudioCodec, "libmp3lame");
}

TEST_F(OptionBuilderTest, VideoCodecsAndPresets) {
  struct {
    const char* Format;
    const char* Encoder;
    const char* Codec;
    const char* Preset;
    const char* FileFormat;
  } cases[] = {
      {"psp", "libx264", "libx264", "libx264-psp", "psp"},
      {"iPod", "libx264", "libx264", "libx264-ipod", "iPod"},  // container word as written
      {"ps3", "libx264", "libx264", "libx264-ps3", ""},
      {"mp4", "libx264", "libx264", "libx264-mp4", ""},
      {"3gp", "mpeg4", "mpeg4", "", "3gp"},
      {"asf", "wmv2", "wmv2", "", "asf"},
      {"mov", "mov", "", "", "mov"},  // a container name: the container's own codec
      {"flv", "flv", "", "", "flv"},
      {"avi", "MPEG4", "", "", "avi"},  // codec names are compared exactly
      {"mpegts", "libxvid", "libxvid", "", "mpegts"},
      {"matroska", "wmv3", "", "", ""},
  };
  for (const auto& c : cases) {
    catalogue_ = std::string("[formatInfo2105]\nFormat=") + c.Format + "\n";
    TBuilt b;
    Build(std::string("paraVideoEncoder=") + c.Encoder + "\nparaVideoSize=320x240\n", b);
    EXPECT_EQ(b.Output.VideoCodec, c.Codec) << c.Format << " " << c.Encoder;
    EXPECT_EQ(b.Output.VideoPreset, c.Preset) << c.Format;
    EXPECT_EQ(b.Output.FileFormat, c.FileFormat) << c.Format;
    EXPECT_EQ(b.Output.TargetType, 0);
  }
}

TEST_F(OptionBuilderTest, DiscTargets) {
  struct {
    const char* Format;
    const char* Encoder;
    const char* Size;
    int Type, Norm;
    const char* Aspect;
  } cases[] = {
      {"ntsc-dvd", "mpeg2video", "720x480", 3, 2, "16:9"},
      {"NTSC-DVD", "mpeg2video", "704x480", 3, 2, "4:3"},
      {"pal-dvd", "mpeg2video", "720x576", 3, 1, "16:9"},
      {"pal-dvd", "mpeg2video", "352x288", 3, 1, "4:3"},
      {"ntsc-vcd", "mpeg1video", "352x240", 1, 2, "4:3"},
      {"pal-vcd", "mpeg1video", "352x288", 1, 1, "4:3"},
      {"ntsc-svcd", "mpeg2video", "480x480", 2, 2, "4:3"},  // MPEG-2 keeps the SVCD target
      {"pal-svcd", "mpeg2video", "480x576", 2, 1, "4:3"},
      {"vob", "mpeg2video", "720x576", 3, 0, ""},  // MPEG-2 alone brings the DVD rate control
  };
  for (const auto& c : cases) {
    catalogue_ = std::string("[formatInfo2105]\nFormat=") + c.Format + "\n";
    TBuilt b;
    // No fit mode, so the aspect of the disc step stays visible.
    Build(std::string("paraVideoEncoder=") + c.Encoder + "\nparaVideoSize=" + c.Size + "\n", b,
          TFitValues{""});
    EXPECT_EQ(b.Output.TargetType, c.Type) << c.Format;
    EXPECT_EQ(b.Output.TargetNorm, c.Norm) << c.Format;
    EXPECT_EQ(b.Output.TargetNormFallback, 1);
    EXPECT_EQ(b.Output.FrameAspectRatio, c.Aspect) << c.Format << " " << c.Size;
  }
  // Every fit mode replaces the disc aspect with one the disc carries: 5:4 is shown 4:3 with
  // narrow pads, on pixels of 8:9.
  catalogue_ = "[formatInfo2105]\nFormat=ntsc-dvd\n";
  TBuilt b;
  Build("paraVideoEncoder=mpeg2video\nparaVideoSize=720x480\n", b, TFitValues{"full"});
  EXPECT_EQ(b.Output.FrameSize, "676x480");
  EXPECT_EQ(b.Output.FrameAspectRatio, "169:135");
  EXPECT_EQ(b.Output.VideoFilters, "pad=720:480:22:0");
}

TEST_F(OptionBuilderTest, NtscDvGetsItsPixelFormat) {
  TBuilt ntsc;
  Build("paraVideoEncoder=dvvideo\nparaVideoSize=720x480\n", ntsc, TFitValues{"full"});
  EXPECT_EQ(ntsc.Output.ExtOptions, "pix_fmt=yuv411p");
  TBuilt pal;
  Build("paraVideoEncoder=dvvideo\nparaVideoSize=720x576\n", pal, TFitValues{"full"});
  EXPECT_EQ(pal.Output.ExtOptions, "");
}

TEST_F(OptionBuilderTest, RatesFromTheSettings) {
  TBuilt b;
  Build(
      "paraVideoEncoder=mpeg4\nparaVideoSize=320x240\nparaVideoBitRate=1500\n"
      "paraFrameRate=25\nparaSampleRate=48000\nparaAudioBitRate=44.1\nparaChannel=1\n"
      "paraAudioEncoder=libfaac\nparaVolume=512\n",
      b);
  EXPECT_EQ(b.Output.VideoBitrate, 1500000);
  EXPECT_EQ(b.Output.FrameRate, "25");
  EXPECT_EQ(b.Output.AudioSampleRate, 48000);
  EXPECT_EQ(b.Output.AudioBitrate, 44100);
  EXPECT_EQ(b.Output.AudioChannels, 1);
  EXPECT_EQ(b.Output.AudioCodec, "libfaac");
  EXPECT_EQ(b.Output.AudioVolume, 512);
  EXPECT_FALSE(b.Output.DisableAudio);
}

TEST_F(OptionBuilderTest, AsSourceKeepsValuesInsideTheRangeElseTakesTheCatalogues) {
  struct {
    TSourceValues Source;
    int VideoBitrate, SampleRate, AudioBitrate;
  } cases[] = {
      {{1, 44100, 64000, 900000, 720, 576}, 900000, 44100, 64000},
      // 192 kbit/s lies above the list 32, 64, 128: the catalogue's 96 is taken.
      {{1, 96000, 192000, 9000000, 720, 576}, 800000, 22050, 96000},
      {{1, -1, -1, 0, 720, 576}, 800000, 22050, 96000},  // no audio stream, unknown rate
  };
  for (const auto& c : cases) {
    TBuilt b;
    Build(
        "paraVideoEncoder=mpeg4\nparaVideoSize=320x240\nparaVideoBitRate=as source\n"
        "paraSampleRate=as source\nparaAudioBitRate=as source\n",
        b, {}, &c.Source);
    EXPECT_EQ(b.Output.VideoBitrate, c.VideoBitrate);
    EXPECT_EQ(b.Output.AudioSampleRate, c.SampleRate);
    EXPECT_EQ(b.Output.AudioBitrate, c.AudioBitrate);
  }
  // A catalogue fallback of "as source" (any case) sets nothing.
  catalogue_ =
      "[formatInfo2105]\nAudioBitRate=null\nparaAudioBitRate=AS SOURCE\n"
      "paraSampleRate=as source\nparaVideoBitRate=As Source\n";
  TBuilt b;
  Build(
      "paraVideoEncoder=mpeg4\nparaVideoSize=320x240\nparaVideoBitRate=as source\n"
      "paraSampleRate=as source\nparaAudioBitRate=as source\n",
      b);
  EXPECT_EQ(b.Output.VideoBitrate, -1);
  EXPECT_EQ(b.Output.AudioSampleRate, -1);
  EXPECT_EQ(b.Output.AudioBitrate, -1);
}

TEST_F(OptionBuilderTest, OddValuesAreLeftOutOrTakenAsTheyAre) {
  struct {
    const char* Lines;
    int VideoBitrate, SampleRate, AudioBitrate, Channels, Volume;
    const char* FrameRate;
  } cases[] = {
      // Not "as source" (case matters) and no number: the range test decides.
      {"paraVideoBitRate=As Source\nparaSampleRate=44100 Hz\nparaAudioBitRate=fast\n", 900000,
       44100, 96000, 2, -1, "29.97"},
      // Zero and below set nothing.
      {"paraVideoBitRate=0\nparaSampleRate=-1\nparaAudioBitRate=0\nparaFrameRate=0\n", -1, -1, -1,
       2, -1, ""},
      {"paraFrameRate=as source\nparaVolume=256\n", 512000, 44100, 128000, 2, -1, ""},
      {"paraFrameRate=29,97\nparaVolume=loud\n", 512000, 44100, 128000, 2, -1, ""},
      {"paraVideoBitRate=9999999\nparaChannel=0\n", -1, 44100, 128000, 0, -1, "29.97"},
      {"paraChannel=as source\nparaAudioBitRate=99999999\nparaVolume=3\n", 512000, 44100, -1, -1, 3,
       "29.97"},
  };
  for (const auto& c : cases) {
    TBuilt b;
    Build(std::string("paraVideoEncoder=mpeg4\nparaVideoSize=320x240\n") + c.Lines, b);
    EXPECT_EQ(b.Output.VideoBitrate, c.VideoBitrate) << c.Lines;
    EXPECT_EQ(b.Output.AudioSampleRate, c.SampleRate) << c.Lines;
    EXPECT_EQ(b.Output.AudioBitrate, c.AudioBitrate) << c.Lines;
    EXPECT_EQ(b.Output.AudioChannels, c.Channels) << c.Lines;
    EXPECT_EQ(b.Output.AudioVolume, c.Volume) << c.Lines;
    EXPECT_EQ(b.Output.FrameRate, c.FrameRate) << c.Lines;
  }
}

TEST_F(OptionBuilderTest, AudioCodecOfAVideoProfile) {
  TBuilt amr;
  Build("paraVideoEncoder=h263\nparaVideoSize=176x144\nparaAudioEncoder=libamr_nb\n", amr);
  EXPECT_EQ(amr.Output.AudioCodec, "libopencore_amrnb");
  TBuilt silent;
  Build("paraVideoEncoder=h263\nparaVideoSize=176x144\nparaAudioEncoder=  \n", silent);
  EXPECT_TRUE(silent.Output.DisableAudio);
  TBuilt absent;
  Build("paraVideoEncoder=h263\nparaVideoSize=176x144\n", absent);
  EXPECT_TRUE(absent.Output.DisableAudio);
  EXPECT_EQ(absent.Output.AudioCodec, "");
}

TEST_F(OptionBuilderTest, AudioOnlyProfiles) {
  struct {
    const char* Format;
    const char* FileFormat;
  } cases[] = {{"amr", "amr"}, {"AC3", "ac3"}, {"Matroska", "matroska"},
               {"mmf", "mmf"}, {"mp3", ""},    {"ipod", ""},
               {"null", ""}};
  for (const auto& c : cases) {
    catalogue_ = std::string("[formatInfo2105]\nFormat=") + c.Format + "\n";
    TBuilt b;
    b.Input.ExtOptions = "something=1";
    Build("paraAudioEncoder=libmp3lame\nparaChannel=0\nparaVolume=128\n", b);
    EXPECT_EQ(b.Output.FileFormat, c.FileFormat) << c.Format;
    EXPECT_EQ(b.Output.AudioCodec, "libmp3lame");
    EXPECT_EQ(b.Output.AudioChannels, -1);  // 0 is no channel count here
    EXPECT_EQ(b.Output.AudioVolume, 128);
    EXPECT_EQ(b.Input.ExtOptions, "vn=1");
    EXPECT_TRUE(b.Output.DisableVideo);
    EXPECT_TRUE(b.Output.DisableSubtitle);
    EXPECT_FALSE(b.Output.DisableAudio);
    EXPECT_EQ(b.Output.VideoCodec, "");
  }
}

TEST_F(OptionBuilderTest, MissingSectionWithoutDeliveredDefaultsGivesAnAudioOnlyFile) {
  files_.WriteCatalogue(kCatalogue);
  files_.WriteSettings("[settings]\nFormatCode=2105\n");
  TBuilt b;
  BuildJobOptions(files_.Global, b.Messages, TFitValues{"lbox"}, kCode, b.Output, source_, b.Input);
  EXPECT_EQ(b.Output.AudioCodec, "libfaac");
  EXPECT_EQ(b.Input.ExtOptions, "vn=1");
  EXPECT_TRUE(b.Output.DisableVideo);
  EXPECT_EQ(b.Output.AudioChannels, 2);
  EXPECT_EQ(b.Output.AudioSampleRate, 44100);
  EXPECT_EQ(b.Output.AudioBitrate, 128000);
  // Regression: an absent "paraVolume" read as 3 on the engine's scale, near silence.
  EXPECT_EQ(b.Output.AudioVolume, -1);
}

TEST_F(OptionBuilderTest, MissingSectionIsTakenFromTheDeliveredDefaults) {
  files_.WriteCatalogue(kCatalogue);
  files_.WriteSettings("[formatInfo7]\nparaVideoEncoder=wmv2\n");
  test::WriteFile(files_.Dir.File("delivered.ini"),
                  "[formatInfo2105]\nparaVideoEncoder=mpeg4\nparaVideoSize=320x240\n"
                  "paraAudioEncoder=libfaac\nparaVolume=256\n");
  files_.Global.SetDeliveredSettingsFile(files_.Dir.File("delivered.ini"));
  TBuilt b;
  BuildJobOptions(files_.Global, b.Messages, TFitValues{"full"}, kCode, b.Output, source_, b.Input);
  EXPECT_EQ(b.Output.VideoCodec, "mpeg4");
  EXPECT_EQ(b.Output.FrameSize, "320x240");
  EXPECT_FALSE(b.Output.DisableVideo);
  EXPECT_EQ(b.Input.ExtOptions, "");

  // The user's own section wins over the delivered one.
  files_.WriteSettings("[formatInfo2105]\nparaVideoEncoder=wmv2\nparaVideoSize=176x144\n");
  TBuilt mine;
  BuildJobOptions(files_.Global, mine.Messages, TFitValues{"full"}, kCode, mine.Output, source_,
                  mine.Input);
  EXPECT_EQ(mine.Output.VideoCodec, "wmv2");
  EXPECT_EQ(mine.Output.FrameSize, "176x144");
}

}  // namespace
}  // namespace marten

namespace marten {
namespace {

class OptionBuilderProbeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CodecLoader::LoadSet(ProbeLibraries())); }
};

TEST_F(OptionBuilderProbeTest, SourceValuesComeFromTheProbe) {
  const std::string clip = test::MakeMedia(
      "profiles_720x576_22050.mkv",
      "-f lavfi -i testsrc=size=720x576:rate=25:duration=1 -f lavfi "
      "-i sine=frequency=440:sample_rate=22050:duration=1 -c:v mpeg4 -b:v 800k -c:a mp2 "
      "-b:a 64k -shortest");
  TMediaProbe probe;
  ASSERT_TRUE(probe.LoadFile(clip));
  const TSourceValues values = SourceValuesFromProbe(probe);
  EXPECT_EQ(values.VideoStreamCount, 1);
  EXPECT_EQ(values.Width, 720);
  EXPECT_EQ(values.Height, 576);
  EXPECT_EQ(values.AudioSampleRate, 22050);
  EXPECT_EQ(values.AudioBitRate, 64000);

  // The letterbox of the first example, measured from the real file.
  TProfileFiles files;
  files.WriteCatalogue("[formatInfo0]\nSampleRate=as source,8000,48000\n");
  files.WriteSettings(
      "[formatInfo0]\nparaVideoEncoder=mpeg4\nparaVideoSize=320x240\n"
      "paraSampleRate=as source\n");
  TScriptedMessages messages;
  TOutputOptions output;
  TInputOptions input;
  BuildJobOptions(files.Global, messages, TFitValues{"lbox"}, 0, output, values, input);
  EXPECT_EQ(output.VideoFilters, "pad=320:240:10:0");
  EXPECT_EQ(output.FrameSize, "300x240");
  EXPECT_EQ(output.AudioSampleRate, 22050);
}

TEST_F(OptionBuilderProbeTest, PixelShapeAndTurnComeFromTheProbedStream) {
  const std::string wide = test::MakeMedia(
      "profiles_anamorphic.mkv",
      "-f lavfi -i testsrc=size=720x576:rate=25:duration=0.2,setsar=64/45 -c:v mpeg4");
  struct {
    std::string File;
    int SarNum, SarDen, Rotation;
  } cases[] = {
      {wide, 64, 45, 0},
      {test::MakeTurnedMedia("profiles_turned90.mp4",
                             "-f lavfi -i testsrc=size=320x180:rate=10:duration=0.3 -c:v mpeg4",
                             90),
       1, 1, 90},
      {test::MakeTurnedMedia("profiles_turned270.mp4",
                             "-f lavfi -i testsrc=size=320x180:rate=10:duration=0.3 -c:v mpeg4",
                             270),
       1, 1, 270},
  };
  for (const auto& c : cases) {
    TMediaProbe probe;
    ASSERT_TRUE(probe.LoadFile(c.File)) << c.File;
    const TSourceValues values = SourceValuesFromProbe(probe);
    EXPECT_EQ(values.SampleAspectNum, c.SarNum) << c.File;
    EXPECT_EQ(values.SampleAspectDen, c.SarDen) << c.File;
    EXPECT_EQ(values.Rotation, c.Rotation) << c.File;
  }
  for (const auto& [name, rotation] :
       {std::pair{"exo-portrait_4k60.mp4", 90}, {"fire2.mp4", 180}}) {
    const std::string file = test::SharedMediaFile(name);
    if (file.empty()) {
      std::cout << "[ SKIPPED  ] " << name << ": the shared media folder is not here\n";
      continue;
    }
    TMediaProbe probe;
    ASSERT_TRUE(probe.LoadFile(file));
    EXPECT_EQ(SourceValuesFromProbe(probe).Rotation, rotation) << name;
  }
}

TEST_F(OptionBuilderProbeTest, MissingStreamsGiveUnknownValues) {
  const std::string clip = test::MakeMedia(
      "profiles_tone.wav", "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=1");
  TMediaProbe probe;
  ASSERT_TRUE(probe.LoadFile(clip));
  const TSourceValues values = SourceValuesFromProbe(probe);
  EXPECT_EQ(values.VideoStreamCount, 0);
  EXPECT_EQ(values.Width, -1);
  EXPECT_EQ(values.Height, -1);
  EXPECT_EQ(values.VideoBitRate, -1);
  EXPECT_EQ(values.AudioSampleRate, 8000);
}

}  // namespace
}  // namespace marten
