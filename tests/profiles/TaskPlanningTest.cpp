/*
 * Turns a profile code, the source's stream values and the user's edits into the converter's input
 * and output option records. TDeliveredProfiles copies the delivered settings into a fresh folder
 * so tests may write to them, while the delivered catalogue is read in place. PlanProfileTask
 * fills the records from the profile's stored settings and fit mode, then applies trim, crop,
 * option strings and the frame hook; PlanRawTask uses only the edits and option strings.
 * DescribeOptions lists the fields a record sets, and ClaimProfileOutputPath picks an unused
 * output name.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ProfileTestSupport.h"
#include "profiles/IniFile.h"
#include "profiles/TaskPlanning.h"

namespace marten {
namespace {

using test::TempDir;

// Planning with a sound frame size asks nothing.
struct TNoQuestions : test::TScriptedMessages {
  // The check runs in the destructor, so it covers every planning call made before the object
  // leaves scope.
  ~TNoQuestions() override { EXPECT_TRUE(Shown.empty()); }
};

// The delivered catalogue with a copy of the delivered settings.
struct TDeliveredProfiles {
  TempDir Dir;
  TGlobalObject Global;
  TDeliveredProfiles() {
    const std::string data = MARTEN_SOURCE_DATA_DIR;
    // copy_file fails if the target exists, which the fresh TempDir of each fixture rules out.
    std::filesystem::copy_file(data + "/martenridadidudavodi.ini", Dir.File("settings.ini"));
    Global.SetSettingsFile(Dir.File("settings.ini"));
    Global.SetFormatFile(data + "/martenvideoformat.ini");
  }
};

// 640x480 with sound.
TSourceValues Source() {
  return TSourceValues{1, 44100, 128000, 1000000, 640, 480};
}

TEST(TaskPlanningTest, ProfileTasksFollowTheApplicationsStart) {
  TDeliveredProfiles p;
  TNoQuestions messages;
  const TTaskPlan whole =
      PlanProfileTask(p.Global, messages, 2602, Source(), TFileEdits{}, "/in/a.avi", "o.mp4");
  EXPECT_EQ(whole.Input.StartTime, kNoTimestamp);
  EXPECT_EQ(whole.Output.Duration, kNoTimestamp);
  // Without edits there is no seek and no duration, and the delivered letterbox fit pads to
  // 640x480 at offset 0,0 because the source already has that size.
  EXPECT_EQ(whole.Output.VideoFilters, "pad=640:480:0:0") << "the delivered fit: letterbox";

  // Switching the stored fit to full screen removes the pad filter.
  TIniFile(p.Global.SettingsFile()).WriteString("formatInfo2602", "paraZoom", "full");
  TFileEdits edits;
  // The trim runs from 1.5 s to 4 s, so the input seeks to 1500000 and the output lasts 4000000 -
  // 1500000 = 2500000 microseconds.
  edits.Trim = TTrimRange{1500000, 4000000};
  // The bands are top, bottom, left, right, as the crop fields below read them.
  edits.Crop = TCropBands{0, 0, 8, 8};
  const TTaskPlan plan =
      PlanProfileTask(p.Global, messages, 2602, Source(), edits, "/in/a.avi", "/out/a_(new).mp4");
  EXPECT_FALSE(plan.Refusal);
  EXPECT_EQ(plan.Input.FileName, "/in/a.avi");
  EXPECT_EQ(plan.Input.StartTime, 1500000);
  EXPECT_EQ(plan.Output.FileName, "/out/a_(new).mp4");
  EXPECT_EQ(plan.Output.Duration, 2500000);
  EXPECT_EQ(plan.Output.VideoCodec, "mpeg4");
  EXPECT_EQ(plan.Output.FrameSize, "640x480");
  EXPECT_EQ(plan.Output.CropTop, 0);
  EXPECT_EQ(plan.Output.CropLeft, 8);
  EXPECT_EQ(plan.Output.CropRight, 8);
  EXPECT_EQ(plan.Output.VideoFilters, "");
}

// The engine crops; the square that is left is letterboxed as a square, not stretched to 4:3.
TEST(TaskPlanningTest, ALetterboxFitsTheCroppedPicture) {
  TDeliveredProfiles p;
  TNoQuestions messages;
  TFileEdits edits;
  // Cropping 80 from each side of 640 leaves 480x480, and the letterbox pads it back to 640 wide,
  // centred at x = (640 - 480) / 2 = 80.
  edits.Crop = TCropBands{0, 0, 80, 80};
  const TTaskPlan plan = PlanProfileTask(p.Global, messages, 2602, Source(), edits, "a", "b");
  EXPECT_EQ(plan.Output.VideoFilters, "pad=640:480:80:0");
  EXPECT_EQ(plan.Output.FrameSize, "480x480");
  EXPECT_EQ(plan.Output.CropLeft, 80);
  EXPECT_EQ(plan.Output.CropRight, 80);
}

TEST(TaskPlanningTest, TheUsersOptionStringsComeAfterTheProfilesLines) {
  TDeliveredProfiles p;
  TNoQuestions messages;
  TFileEdits edits;
  edits.InputOptions = "re=1";
  edits.OutputOptions = "g=12<CRLF>bf=0";
  // The profile's own lines come first, the input line of 2700 and the output line of 2608, joined
  // to the user's string by a newline. 2700 has no output line, so the user's string stands alone,
  // and its "<CRLF>" separators pass on as typed.
  const TTaskPlan audio = PlanProfileTask(p.Global, messages, 2700, Source(), edits, "a", "b");
  EXPECT_EQ(audio.Input.ExtOptions, "vn=1\nre=1");
  EXPECT_EQ(audio.Output.ExtOptions, "g=12<CRLF>bf=0");
  const TTaskPlan dv = PlanProfileTask(p.Global, messages, 2608, Source(), edits, "a", "b");
  EXPECT_EQ(dv.Output.ExtOptions, "pix_fmt=yuv411p\ng=12<CRLF>bf=0");
}

// The converter applies the option lines before the record's fields: a field the profile filled
// would replace the user's line for the same option.
TEST(TaskPlanningTest, TheUsersOutputLinesWinOverTheProfilesFields) {
  TDeliveredProfiles p;
  TNoQuestions messages;
  const TOutputOptions profile =
      PlanProfileTask(p.Global, messages, 2602, Source(), TFileEdits{}, "a", "b").Output;
  TFileEdits edits;
  // These lines name codec, bit rate, sample rate, size and filter, and each matching profile
  // field is emptied, to "" for text and -1 for numbers, so that the line takes effect.
  edits.OutputOptions =
      "vcodec=libx264<CRLF>B=3000k<CRLF>ar=22050<CRLF>s=320x240<CRLF>vf=hflip<CRLF>vlang=fra";
  const TOutputOptions user =
      PlanProfileTask(p.Global, messages, 2602, Source(), edits, "a", "b").Output;
  const struct {
    const char* Field;
    std::string Profile, User;
  } texts[] = {
      {"VideoCodec", profile.VideoCodec, user.VideoCodec},
      {"FrameSize", profile.FrameSize, user.FrameSize},
      {"VideoFilters", profile.VideoFilters, user.VideoFilters},
  };
  for (const auto& t : texts) {
    EXPECT_FALSE(t.Profile.empty()) << t.Field;
    EXPECT_EQ(t.User, "") << t.Field << " makes way for the line";
  }
  EXPECT_GT(profile.VideoBitrate, 0);
  EXPECT_EQ(user.VideoBitrate, -1);
  EXPECT_GT(profile.AudioSampleRate, 0);
  EXPECT_EQ(user.AudioSampleRate, -1);
  EXPECT_EQ(user.VideoLanguage, "fra") << "a field applied always takes the line's value";
  EXPECT_EQ(user.AudioCodec, profile.AudioCodec) << "what the lines do not name stays";
  EXPECT_EQ(user.ExtOptions, edits.OutputOptions);
}

TEST(TaskPlanningTest, ACropMustLeaveAPicture) {
  TDeliveredProfiles p;
  TNoQuestions messages;
  TFileEdits edits;
  // Taking 240 rows from the top and 240 from the bottom of 480 leaves none, and the refusal
  // reports the bands and the source size.
  edits.Crop = TCropBands{240, 240, 0, 0};
  const TPlanRefusal tooMuch =
      PlanProfileTask(p.Global, messages, 2602, Source(), edits, "a", "b").Refusal;
  EXPECT_EQ(tooMuch.Kind, prCropLeavesNothing);
  EXPECT_EQ(tooMuch.Crop, (TCropBands{240, 240, 0, 0}));
  EXPECT_EQ(tooMuch.Width, 640);
  EXPECT_EQ(tooMuch.Height, 480);
  // Taking 320 from the left and 318 from the right of 640 still leaves 2 columns, so the raw plan
  // accepts it.
  edits.Crop = TCropBands{0, 0, 320, 318};
  EXPECT_FALSE(PlanRawTask(Source(), edits, "a", "b").Refusal);
  // A source without picture refuses this crop outright.
  TSourceValues soundOnly{0, 44100, 128000, -1, -1, -1};
  EXPECT_EQ(PlanRawTask(soundOnly, edits, "a", "b").Refusal.Kind, prCropWithoutPicture);
}

// Raw tasks copy the edits and option strings and nothing else, and DescribeOptions lists input
// fields before output fields, quoting text.
TEST(TaskPlanningTest, RawTasksTakeOnlyTheOptionStringsAndTheEdits) {
  TFileEdits edits;
  edits.Trim = TTrimRange{0, 2000000};
  edits.InputOptions = "re=1";
  edits.OutputOptions = "vcodec=copy<CRLF>acodec=copy";
  const TTaskPlan plan = PlanRawTask(Source(), edits, "in.mkv", "out.mkv");
  EXPECT_FALSE(plan.Refusal);
  EXPECT_EQ(plan.Input.StartTime, kNoTimestamp) << "a trim from 0 needs no seek";
  EXPECT_EQ(plan.Output.Duration, 2000000);
  EXPECT_EQ(DescribeOptions(plan.Input, plan.Output),
            (std::vector<std::string>{"Input.FileName = \"in.mkv\"", "Input.ExtOptions = \"re=1\"",
                                      "Output.FileName = \"out.mkv\"", "Output.Duration = 2000000",
                                      "Output.ExtOptions = \"vcodec=copy<CRLF>acodec=copy\""}));
}

// Default records describe nothing. A float prints with six decimals, newlines in ExtOptions show
// as "<CRLF>", and fields appear in the description's own order, not the order they were set.
TEST(TaskPlanningTest, DescriptionsShowEveryChangedFieldOnce) {
  TInputOptions in;
  TOutputOptions out;
  EXPECT_TRUE(DescribeOptions(in, out).empty());
  out.DisableVideo = true;
  out.MuxDelay = 0.7f;
  out.ExtOptions = "a=1\nb=2";
  EXPECT_EQ(DescribeOptions(in, out),
            (std::vector<std::string>{"Output.MuxDelay = 0.700000", "Output.DisableVideo = true",
                                      "Output.ExtOptions = \"a=1<CRLF>b=2\""}));
}

// The extension and fit come from the catalogue and the stored settings, yet a global object with
// no files set still yields mp4 and lbox for 2602.
TEST(TaskPlanningTest, FitModeAndExtensionOfAProfile) {
  TDeliveredProfiles p;
  EXPECT_EQ(ProfileExtension(p.Global, 2602), "mp4");
  EXPECT_EQ(ProfileExtension(p.Global, 2717), "mmf");
  EXPECT_EQ(ProfileFitMode(p.Global, 2602), "lbox");
  TIniFile(p.Global.SettingsFile()).WriteString("formatInfo2602", "paraZoom", "pan");
  EXPECT_EQ(ProfileFitMode(p.Global, 2602), "pan");
  TGlobalObject empty;
  EXPECT_EQ(ProfileExtension(empty, 2602), "mp4");
  EXPECT_EQ(ProfileFitMode(empty, 2602), "lbox");
}

// FromStartAndLength treats a start of 0 as no seek and a length of 0 as running to the end, so a
// 5 s start with length 0 seeks but sets no duration.
TEST(TaskPlanningTest, AJobRecordsTrimAndEffectsBecomeTheTasksEdits) {
  const struct {
    int64_t StartUs, LengthUs;
    int64_t InputStart, OutputDuration;
  } trims[] = {
      {0, 0, kNoTimestamp, kNoTimestamp},  // untrimmed
      {10000000, 60000000, 10000000, 60000000},
      {0, 5000000, kNoTimestamp, 5000000},
      {5000000, 0, 5000000, kNoTimestamp},  // to the end
  };
  for (const auto& t : trims) {
    TFileEdits edits;
    edits.Trim = TTrimRange::FromStartAndLength(t.StartUs, t.LengthUs);
    const TTaskPlan plan = PlanRawTask(Source(), edits, "a", "b");
    EXPECT_EQ(plan.Input.StartTime, t.InputStart) << t.StartUs << "+" << t.LengthUs;
    EXPECT_EQ(plan.Output.Duration, t.OutputDuration) << t.StartUs << "+" << t.LengthUs;
  }

  // Default effects count as neutral. Moving any one of the four fields away from 255, 0, 255, 0,
  // or adding a watermark, needs the frame hook, and the plan's VideoHook follows the edit.
  const struct {
    TPictureEffects Effects;
    bool Watermark;
    bool Hook;
  } hooks[] = {
      {{}, false, false},
      {{254, 0, 255, 0}, false, true},
      {{255, 1, 255, 0}, false, true},
      {{255, 0, 0, 0}, false, true},
      {{255, 0, 255, -3}, false, true},
      {{}, true, true},
  };
  TDeliveredProfiles p;
  TNoQuestions messages;
  for (const auto& h : hooks) {
    TFileEdits edits;
    edits.FrameHook = NeedsFrameHook(h.Effects, h.Watermark);
    EXPECT_EQ(edits.FrameHook, h.Hook);
    EXPECT_EQ(PlanProfileTask(p.Global, messages, 2602, Source(), edits, "a", "b").Output.VideoHook,
              h.Hook);
  }
}

// The output name is the source's stem, "_(new)" and the profile's extension, placed in the stored
// output folder. A second claim for the same name gets "_(new_1)" while the first claim holds its
// path, and no question is asked.
TEST(TaskPlanningTest, TheOutputPathTakesTheProfilesExtension) {
  TDeliveredProfiles p;
  test::TScriptedMessages messages;
  TIniFile(p.Global.SettingsFile()).WriteString("settings", "OutPutDir", p.Dir.File("out"));
  const TOutputClaim mmf = ClaimProfileOutputPath(p.Global, messages, 2717, "/in/clip.avi");
  EXPECT_EQ(mmf.Path(), p.Dir.File("out") + "/clip_(new).mmf");
  const TOutputClaim mp4 = ClaimProfileOutputPath(p.Global, messages, 2602, "/in/clip.avi");
  EXPECT_EQ(mp4.Path(), p.Dir.File("out") + "/clip_(new).mp4");
  const TOutputClaim next = ClaimProfileOutputPath(p.Global, messages, 2602, "/in/clip.avi");
  EXPECT_EQ(next.Path(), p.Dir.File("out") + "/clip_(new_1).mp4") << "the first is taken";
  EXPECT_TRUE(messages.Shown.empty());
}

}  // namespace
}  // namespace marten
