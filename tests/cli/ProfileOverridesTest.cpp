#include <gtest/gtest.h>

#include "cli/ProfileOverrides.h"
#include "support/TestMedia.h"

namespace marten {
namespace {

using test::TempDir;
using test::WriteFile;
using TChanges = std::vector<TSettingChange>;

std::string Delivered(const std::string& name) {
  return std::string(MARTEN_SOURCE_DATA_DIR) + "/" + name;
}

const TIniFile& Catalogue() {
  static const TIniFile catalogue(Delivered("martenvideoformat.ini"));
  return catalogue;
}

TEST(ProfileOverridesTest, TypedValuesKeepTheirTextAndFindTheirListPosition) {
  TProfileOverrides o;
  o.Size = "1280x720";
  o.VideoBitRate = "1234";
  o.SampleRate = "as source";
  o.AudioBitRate = "96";
  const TOverrideResult r = OverrideSettings(Catalogue(), "formatInfo2602", o);
  EXPECT_EQ(r.Error, "");
  EXPECT_EQ(r.Changes, (TChanges{{"iVideoSize", "5"},
                                 {"paraVideoSize", "1280x720"},
                                 {"iVideoBitRate", "-1"},
                                 {"paraVideoBitRate", "1234"},
                                 {"iSampleRate", "0"},
                                 {"paraSampleRate", "as source"},
                                 {"iAudioBitRate", "4"},
                                 {"paraAudioBitRate", "96"}}));
}

TEST(ProfileOverridesTest, PickedValuesMustBeOnTheProfilesLists) {
  TProfileOverrides o;
  o.FrameRate = "25.0";
  o.VideoCodec = "h264";
  o.AudioCodec = "AAC";
  o.Channels = "1";
  o.VolumePercent = 150;
  o.Fit = "center";
  const TOverrideResult r = OverrideSettings(Catalogue(), "formatInfo2602", o);
  EXPECT_EQ(r.Error, "");
  EXPECT_EQ(r.Changes, (TChanges{{"iFrameRate", "7"},
                                 {"paraFrameRate", "25"},
                                 {"paraZoom", "center"},
                                 {"iVideoEncoder", "1"},
                                 {"paraVideoEncoder", "libx264"},
                                 {"iChannel", "1"},
                                 {"paraChannel", "1"},
                                 {"iVolume", "5"},
                                 {"paraVolume", "384"},
                                 {"iAudioEncoder", "0"},
                                 {"paraAudioEncoder", "libfaac"}}));
  TProfileOverrides engineName;
  engineName.VideoCodec = "LIBX264";
  EXPECT_EQ(OverrideSettings(Catalogue(), "formatInfo2602", engineName).Changes[1].Value,
            "libx264");

  const auto with = [](auto member, auto value) {
    TProfileOverrides one;
    one.*member = value;
    return one;
  };
  using O = TProfileOverrides;
  const struct {
    TProfileOverrides Overrides;
    const char* Error;
  } refused[] = {
      {with(&O::FrameRate, "26"),
       "--frame-rate 26: the profile offers as source, 10, 12, 15, 20, 23.976, 24, 25, 29.97, 30, "
       "50, 59.94, 60"},
      {with(&O::VideoCodec, "wmv2"), "--video-codec wmv2: the profile offers MPEG-4, H264"},
      {with(&O::AudioCodec, "mp3"), "--audio-codec mp3: the profile offers AAC"},
      {with(&O::VolumePercent, 110),
       "--volume 110: the profile offers 25%, 50%, 75%, 100%, 125%, 150%, 175%, 200%, 250%, 300%, "
       "350%, 400%"},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(OverrideSettings(Catalogue(), "formatInfo2602", c.Overrides).Error, c.Error);
  }
}

TEST(ProfileOverridesTest, AProfileWithoutPictureRefusesPictureParameters) {
  TProfileOverrides o;
  o.Fit = "full";
  EXPECT_EQ(OverrideSettings(Catalogue(), "formatInfo2700", o).Error,
            "the profile has no video: --size, --video-bitrate, --frame-rate, --video-codec and "
            "--fit do not apply");
  TProfileOverrides sound;
  sound.SampleRate = "22050";
  EXPECT_EQ(OverrideSettings(Catalogue(), "formatInfo2700", sound).Error, "");
}

TEST(ProfileOverridesTest, GsmForcesEightKilohertzMono) {
  TempDir dir;
  WriteFile(dir.File("c.ini"),
            "[formatInfo1]\nVideoEncoder=null\nAudioEncoder=MP3,GSM\nChannel=as source,stereo 2 "
            "channels\nSampleRate=as source,44100\n");
  TProfileOverrides o;
  o.AudioCodec = "gsm";
  o.SampleRate = "44100";
  const TOverrideResult r = OverrideSettings(TIniFile(dir.File("c.ini")), "formatInfo1", o);
  EXPECT_EQ(r.Error, "");
  EXPECT_EQ(r.Changes, (TChanges{{"iSampleRate", "1"},
                                 {"paraSampleRate", "8000"},
                                 {"iAudioEncoder", "1"},
                                 {"paraAudioEncoder", "libgsm"},
                                 {"paraChannel", "1"}}));
}

TEST(ProfileOverridesTest, AMissingSectionIsFilledFromTheDeliveredDefaultsFirst) {
  TempDir dir;
  WriteFile(dir.File("s.ini"), "[settings]\nFormatCode=2602\n");
  TIniFile settings(dir.File("s.ini"));
  const TIniFile delivered(Delivered("martenridadidudavodi.ini"));
  ASSERT_TRUE(
      WriteProfileSettings(settings, delivered, "formatInfo2602", {{"paraVideoSize", "320x240"}}));
  EXPECT_EQ(settings.ReadString("formatInfo2602", "paraVideoSize", ""), "320x240");
  EXPECT_EQ(settings.ReadString("formatInfo2602", "paraVideoEncoder", ""), "mpeg4");
  EXPECT_EQ(settings.ReadSection("formatInfo2602").size(),
            delivered.ReadSection("formatInfo2602").size());
  EXPECT_EQ(settings.ReadString("settings", "FormatCode", ""), "2602");
}

TEST(ProfileOverridesTest, TheRunWorksOnACopyThatGoesAway) {
  TempDir dir;
  WriteFile(dir.File("s.ini"), "[settings]\nOutPutDir=/videos\n");
  TGlobalObject user;
  user.SetSettingsFile(dir.File("s.ini"));
  user.SetFormatFile(dir.File("c.ini"));
  std::string copy;
  {
    TRunSettings run;
    std::string error;
    ASSERT_TRUE(run.Open(user, error)) << error;
    copy = run.Global().SettingsFile();
    EXPECT_NE(copy, user.SettingsFile());
    EXPECT_EQ(run.Global().FormatFile(), user.FormatFile());
    EXPECT_EQ(run.Settings().ReadString("settings", "OutPutDir", ""), "/videos");
    ASSERT_TRUE(run.Settings().WriteString("settings", "OutPutDir", "/elsewhere"));
  }
  EXPECT_FALSE(test::FileExists(copy));
  EXPECT_EQ(TIniFile(dir.File("s.ini")).ReadString("settings", "OutPutDir", ""), "/videos");

  TGlobalObject fresh;  // no settings file yet: the copy starts empty
  fresh.SetSettingsFile(dir.File("absent.ini"));
  TRunSettings run;
  std::string error;
  ASSERT_TRUE(run.Open(fresh, error)) << error;
  EXPECT_FALSE(run.Settings().SectionExists("settings"));
  EXPECT_FALSE(test::FileExists(dir.File("absent.ini")));
}

}  // namespace
}  // namespace marten
