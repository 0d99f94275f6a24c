/*
 * Tests the command-line override layer against the delivered catalogue martenvideoformat.ini. It
 * checks how refused overrides and refused plans are worded, and that TRunSettings works on a
 * temporary copy of the settings file, leaving the user's file alone. It also checks that
 * MakePrivateFolder falls back through its candidate bases and names them all when every one
 * fails.
 */
#include <gtest/gtest.h>

#include "cli/ProfileOverrides.h"
#include "support/EnvGuard.h"
#include "support/TestMedia.h"

namespace marten {
namespace {

using test::TempDir;
using test::WriteFile;

std::string Delivered(const std::string& name) {
  return std::string(MARTEN_SOURCE_DATA_DIR) + "/" + name;
}

const TIniFile& Catalogue() {
  // A function-local static, so the catalogue is read once and shared by every test that calls
  // this.
  static const TIniFile catalogue(Delivered("martenvideoformat.ini"));
  return catalogue;
}

TEST(ProfileOverridesTest, RefusedValuesAreWordedForTheCommandLine) {
  // Builds overrides with exactly one member set through a member pointer, so each row varies a
  // single field.
  const auto with = [](auto member, auto value) {
    TProfileOverrides one;
    one.*member = value;
    return one;
  };
  using O = TProfileOverrides;
  // Section picks the profile in the catalogue. An empty Error means the override is accepted, as
  // with a sample rate on profile formatInfo2700, which has no video but does have sound settings.
  const struct {
    TProfileOverrides Overrides;
    const char* Section;
    const char* Error;
  } refused[] = {
      {with(&O::FrameRate, "26"), "formatInfo2602",
       "--frame-rate 26: the profile offers as source, 10, 12, 15, 20, 23.976, 24, 25, 29.97, 30, "
       "50, 59.94, 60"},
      {with(&O::VideoCodec, "wmv2"), "formatInfo2602",
       "--video-codec wmv2: the profile offers MPEG-4, H264"},
      {with(&O::AudioCodec, "mp3"), "formatInfo2602", "--audio-codec mp3: the profile offers AAC"},
      {with(&O::VolumePercent, 110), "formatInfo2602",
       "--volume 110: the profile offers 25%, 50%, 75%, 100%, 125%, 150%, 175%, 200%, 250%, 300%, "
       "350%, 400%"},
      {with(&O::Fit, "full"), "formatInfo2700",
       "the profile has no video: --size, --video-bitrate, --frame-rate, --video-codec and "
       "--fit do not apply"},
      {with(&O::SampleRate, "22050"), "formatInfo2700", ""},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(OverrideRefusalText(OverrideSettings(Catalogue(), c.Section, c.Overrides).Refusal),
              c.Error);
  }
}

TEST(ProfileOverridesTest, PlanRefusalsAreWordedForTheCommandLine) {
  // A refusal holds a kind, the four crop numbers and the picture's width and height. A default
  // refusal gives an empty text.
  EXPECT_EQ(PlanRefusalText({prCropLeavesNothing, {240, 240, 0, 0}, 640, 480}),
            "--crop 240,240,0,0 leaves nothing of the 640x480 picture");
  EXPECT_EQ(PlanRefusalText({prCropWithoutPicture, {0, 0, 320, 318}, 0, 0}),
            "--crop: the file has no picture");
  EXPECT_EQ(PlanRefusalText({}), "");
}

TEST(ProfileOverridesTest, TheRunWorksOnACopyThatGoesAway) {
  TempDir dir;
  WriteFile(dir.File("s.ini"), "[settings]\nOutPutDir=/videos\n");
  TGlobalObject user;
  user.SetSettingsFile(dir.File("s.ini"));
  user.SetFormatFile(dir.File("c.ini"));
  std::string copy;
  {
    // Open makes a copy of the settings file and reads and writes only that. The format file is
    // used in place, not copied.
    TRunSettings run;
    std::string error;
    ASSERT_TRUE(run.Open(user, error)) << error;
    copy = run.Global().SettingsFile();
    EXPECT_NE(copy, user.SettingsFile());
    EXPECT_EQ(run.Global().FormatFile(), user.FormatFile());
    EXPECT_EQ(run.Settings().ReadString("settings", "OutPutDir", ""), "/videos");
    ASSERT_TRUE(run.Settings().WriteString("settings", "OutPutDir", "/elsewhere"));
  }
  // The copy is deleted when the TRunSettings goes out of scope, and the write to it never reaches
  // s.ini.
  EXPECT_FALSE(test::FileExists(copy));
  EXPECT_EQ(TIniFile(dir.File("s.ini")).ReadString("settings", "OutPutDir", ""), "/videos");

  // With no settings file Open still succeeds on an empty copy and does not create the original.
  TGlobalObject fresh;  // no settings file yet: the copy starts empty
  fresh.SetSettingsFile(dir.File("absent.ini"));
  TRunSettings run;
  std::string error;
  ASSERT_TRUE(run.Open(fresh, error)) << error;
  EXPECT_FALSE(run.Settings().SectionExists("settings"));
  EXPECT_FALSE(test::FileExists(dir.File("absent.ini")));
}

// A TMPDIR that is gone or no folder falls back to the next base; when none takes a folder the
// error names them all.
TEST(ProfileOverridesTest, PrivateFoldersFallBackAndFailWithAMessage) {
  TempDir dir;
  WriteFile(dir.File("plain"), "");
  const std::string gone = dir.File("gone"), plain = dir.File("plain");
  std::string error;
  // The bases are tried in order: "gone" does not exist and "plain" is a file, so the folder is
  // made in the third, under the name "<base>/run-...".
  const std::string made = MakePrivateFolder({gone, plain, dir.Path()}, "run-", error);
  ASSERT_FALSE(made.empty()) << error;
  EXPECT_EQ(made.rfind(dir.Path() + "/run-", 0), 0u) << made;

  EXPECT_EQ(MakePrivateFolder({gone, plain}, "run-", error), "");
  // When every base fails, the error lists all the bases tried and ends with the error text of the
  // last attempt.
  EXPECT_EQ(error,
            "cannot make a temporary folder in " + gone + ", " + plain + ": Not a directory");
  EXPECT_EQ(MakePrivateFolder({}, "run-", error), "");
  EXPECT_NE(error.find("no folder"), std::string::npos) << error;

  for (const char* tmp : {"", "/nonexistent/tmp"}) {
    test::TEnvGuard guard("TMPDIR", tmp);
    const std::vector<std::string> bases = TemporaryFolderBases();
    EXPECT_EQ(bases.back(), "/tmp") << tmp;
    // A non-empty TMPDIR comes first even if the path does not exist; an empty one is skipped.
    // "/tmp" is always the last fallback.
    EXPECT_EQ(bases.front(), *tmp ? tmp : "/tmp");
  }
}

}  // namespace
}  // namespace marten
