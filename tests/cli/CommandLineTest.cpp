/*
 * Checks ParseCommandLine, which turns an argument vector into a TParsedCommandLine holding either
 * filled-in TCliOptions or a non-empty Error text, and its helpers ParseTimeUs, ParseTrimRange and
 * ParseCropBands. The tests cover option spelling (long, short, attached values, "--"), the mode
 * chosen, how profile parameters are normalised before they are stored, and the exact wording of
 * each usage error. They also cover the watermark, effects, trim and crop values. One test holds
 * the command line to the same acceptance rules as CheckFrameSize and ValidTypedValue, so a change
 * to either side shows up here.
 */
#include <gtest/gtest.h>

#include "cli/CommandLine.h"

namespace marten {
namespace {

using TArgs = std::vector<std::string>;

// Records a failure whenever an error text comes back, but still returns the options so the
// calling test can go on checking fields.
TCliOptions Parsed(const TArgs& args) {
  const TParsedCommandLine p = ParseCommandLine(args);
  EXPECT_EQ(p.Error, "");
  return p.Options;
}

TEST(CommandLineTest, LongShortAndAttachedValues) {
  // "--profile=2602" and "-j2" carry their values attached, "-d /out" is overridden by the later
  // "--output-dir /o2", and everything after "--" is a file even when it starts with a dash, so
  // "-b.avi" lands in Files.
  const TCliOptions o = Parsed({"--profile=2602", "-d", "/out", "-j2", "--output-dir", "/o2",
                                "--json", "-q", "a.avi", "--", "-b.avi"});
  // Input files with no mode option give the convert mode.
  EXPECT_EQ(o.Mode, cmConvert);
  EXPECT_EQ(o.Profile, "2602");
  EXPECT_EQ(o.OutputDir, "/o2") << "the last one counts";
  EXPECT_EQ(o.Jobs, 2);
  EXPECT_TRUE(o.Json);
  EXPECT_TRUE(o.Quiet);
  EXPECT_EQ(o.Files, (TArgs{"a.avi", "-b.avi"}));
  EXPECT_EQ(Parsed({"-"}).Files, TArgs{"-"}) << "a lone dash is a file name";
}

TEST(CommandLineTest, ProfileParametersAreNormalised) {
  // "as-source" in any parameter is stored as "as source", channel names become counts, the
  // percent sign on --volume is dropped, and other values are kept as typed.
  const TCliOptions o =
      Parsed({"--size",        "as-source", "--video-bitrate", "800",  "--frame-rate",  "29.97",
              "--video-codec", "H264",      "--audio-codec",   "aac",  "--sample-rate", "as-source",
              "--channels",    "mono",      "--audio-bitrate", "96.5", "--volume",      "150%",
              "--fit",         "pan",       "--save"});
  const TProfileOverrides& v = o.Overrides;
  EXPECT_EQ(v.Size, "as source");
  EXPECT_EQ(v.VideoBitRate, "800");
  EXPECT_EQ(v.FrameRate, "29.97");
  EXPECT_EQ(v.VideoCodec, "H264");
  EXPECT_EQ(v.AudioCodec, "aac");
  EXPECT_EQ(v.SampleRate, "as source");
  // "mono" is stored as the count "1"; "stereo" likewise becomes "2", as checked below.
  EXPECT_EQ(v.Channels, "1");
  EXPECT_EQ(v.AudioBitRate, "96.5");
  EXPECT_EQ(v.VolumePercent, 150);
  EXPECT_EQ(v.Fit, "pan");
  EXPECT_TRUE(o.Save);
  EXPECT_TRUE(o.Files.empty()) << "--save alone stores without converting";
  EXPECT_EQ(Parsed({"--channels", "stereo", "x"}).Overrides.Channels, "2");
  EXPECT_EQ(Parsed({"--size", "640x360", "x"}).Overrides.Size, "640x360");
}

TEST(CommandLineTest, ModesAndPowerUserOptions) {
  EXPECT_EQ(Parsed({"-h"}).Mode, cmHelp);
  EXPECT_EQ(Parsed({"--list-profiles"}).Mode, cmListProfiles);
  EXPECT_EQ(Parsed({"--show-profile"}).Mode, cmShowProfile) << "files are optional there";
  EXPECT_EQ(Parsed({"--info", "a", "b"}).Files.size(), 2u);
  // The texts after --input-options and --output-options are kept verbatim, "<CRLF>" included,
  // with no splitting.
  const TCliOptions raw = Parsed({"--raw", "--input-options", "re=1", "--output-options",
                                  "vcodec=copy<CRLF>acodec=copy", "-o", "out.mkv", "-y", "in.avi"});
  EXPECT_TRUE(raw.Raw);
  EXPECT_TRUE(raw.Overwrite);
  EXPECT_EQ(raw.OutputFile, "out.mkv");
  EXPECT_EQ(raw.InputOptions, "re=1");
  EXPECT_EQ(raw.OutputOptions, "vcodec=copy<CRLF>acodec=copy");
  EXPECT_EQ(Parsed({"--log-level", "verbose", "x"}).LogLevel, llVerbose);
  // Without --log-level the level is llError.
  EXPECT_EQ(Parsed({"x"}).LogLevel, llError);
  const TCliOptions edits = Parsed({"--trim", "1:30-2:45.5", "--crop", "8,8,0,16", "x"});
  ASSERT_TRUE(edits.Trim && edits.Crop);
  // "1:30" is 90 s and "2:45.5" is 165.5 s, held in microseconds as 90000000 and 165500000.
  EXPECT_EQ(edits.Trim->StartUs, 90000000);
  EXPECT_EQ(edits.Trim->EndUs, 165500000);
  // Bands are TOP,BOTTOM,LEFT,RIGHT, so the fourth field 16 is Right.
  EXPECT_EQ(edits.Crop->Right, 16);
}

TEST(CommandLineTest, BadUsageIsNamed) {
  // Each case pairs arguments with the whole expected error text; the comparison is exact, so
  // rewording a message means updating its case here.
  const struct {
    TArgs Args;
    const char* Error;
  } cases[] = {
      {{"--nope", "x"}, "unrecognized option '--nope'"},
      {{"-z", "x"}, "unrecognized option '-z'"},
      {{"--jobs"}, "option '--jobs' needs a value"},
      {{"-qx", "a"}, "option '-q' takes no value"},
      {{"--json=1", "a"}, "option '--json' takes no value"},
      {{"--jobs", "65", "x"}, "jobs must be a whole number from 1 to 64, not '65'"},
      {{"--size", "320", "x"}, "frame size must be WIDTHxHEIGHT or as-source, not '320'"},
      {{"--size", "721x481", "x"}, "frame size must be a multiple of 2; the nearest is 720x480"},
      {{"--video-bitrate", "0", "x"},
       "video bit rate must be a whole number from 1 to 2147483 kbit/s or as-source, not '0'"},
      {{"--frame-rate", "fast", "x"},
       "frame rate must be a number above 0 or as-source, not 'fast'"},
      {{"--channels", "6", "x"}, "channels must be 1, 2, mono, stereo or as-source, not '6'"},
      {{"--volume", "loud", "x"}, "volume must be a percentage above 0, not 'loud'"},
      {{"--fit", "zoom", "x"}, "fit must be full, lbox, pan or center, not 'zoom'"},
      {{"--log-level", "chatty", "x"},
       "log level must be quiet, panic, fatal, error, warning, info, verbose or debug, not "
       "'chatty'"},
      {{"--trim", "abc", "x"}, "trim must be START[-END] in H:MM:SS or seconds, not 'abc'"},
      {{"--crop", "1,2,3", "x"},
       "crop must be TOP,BOTTOM,LEFT,RIGHT in even pixels from 0 to 65536, not '1,2,3'"},
      {{"--effects", "255,0,255", "x"},
       "effects must be BRIGHTNESS,CONTRAST,SATURATION,EXPOSURE, not '255,0,255'"},
      {{"--effects", "513,0,255,0", "x"},
       "brightness must be a whole number from 0 to 512, not '513'"},
      {{"--effects", "255,-101,255,0", "x"},
       "contrast must be a whole number from -100 to 100, not '-101'"},
      {{"--effects", "255,0,x,0", "x"}, "saturation must be a whole number from 0 to 512, not 'x'"},
      {{"--effects", "255,0,255,-256", "x"},
       "exposure must be a whole number from -255 to 512, not '-256'"},
      {{"--info", "--show-profile", "x"},
       "only one of --help, --version, --list-profiles, --info and --show-profile may be given"},
      {{"--info"}, "--info needs at least one FILE"},
      {{}, "no input FILE given"},
      {{"--raw", "x"}, "--raw needs -o OUTFILE"},
      {{"--raw", "--size", "as-source", "-o", "y", "x"},
       "--raw uses no profile: --profile, the profile parameters and --save do not apply"},
      {{"--save", "x"}, "--save needs a profile parameter to store"},
      {{"-y", "x"}, "--overwrite applies to -o OUTFILE only"},
      {{"-o", "y", "a", "b"}, "-o OUTFILE needs exactly one input FILE"},
  };
  // The expected text doubles as the failure note, so a failing case names itself.
  for (const auto& c : cases) {
    EXPECT_EQ(ParseCommandLine(c.Args).Error, c.Error) << c.Error;
  }
}

// The settings dialog corrects or refuses a typed value as its box is left; the command line
// takes exactly the values the dialog takes as they are.
TEST(CommandLineTest, TypedValuesAreTakenAsTheSettingsDialogTakesThem) {
  // Each option is paired with the parameter whose dialog check must decide the same values; the
  // frame size goes through CheckFrameSize instead of ValidTypedValue.
  const struct {
    const char* Option;
    TProfileParameter Parameter;
  } options[] = {{"--size", ppVideoSize},
                 {"--video-bitrate", ppVideoBitRate},
                 {"--sample-rate", ppSampleRate},
                 {"--audio-bitrate", ppAudioBitRate}};
  // Every value is tried with every option, even values meant for another parameter: valid sizes
  // and rates, both spellings of "as source", odd and zero sizes, negatives, fractions, empty
  // text, bounds around 2147483 and a huge exponent.
  for (const auto& o : options) {
    for (const char* value :
         {"640x480", "as source", "As Source", "721x480", "0x0",   "1x2x4", "-2x4", "320",
          "x240",    "0",         "-5",        "800",     "96.5",  "0.0",   "abc",  "",
          "1",       "44100",     "2147483",   "2147484", "1e300", "0.5"}) {
      const bool taken = ParseCommandLine({o.Option, value, "x"}).Error.empty();
      // The command line must take a value exactly when the dialog's check does; for the size only
      // a vcValid result counts, not one the dialog would correct.
      const bool dialogTakes = o.Parameter == ppVideoSize ? CheckFrameSize(value).Result == vcValid
                                                          : ValidTypedValue(o.Parameter, value);
      EXPECT_EQ(taken, dialogTakes) << o.Option << " " << value;
    }
  }
  // "0x0" is refused like an odd size, and the nearest size suggested is 2x2, not 0x0.
  EXPECT_EQ(ParseCommandLine({"--size", "0x0", "x"}).Error,
            "frame size must be a multiple of 2; the nearest is 2x2");
  // Leading zeros are dropped and "as source" is matched regardless of case before storing.
  EXPECT_EQ(Parsed({"--size", "0640x480", "x"}).Overrides.Size, "640x480");
  EXPECT_EQ(Parsed({"--size", "AS SOURCE", "x"}).Overrides.Size, "as source");
}

// Each --watermark-text and --watermark-image adds one watermark, in command-line order; text
// boxes stay unsized until the program can measure the text.
TEST(CommandLineTest, WatermarksInCommandLineOrder) {
  // Each value splits at its last '@', so an '@' inside the file name or the text stays in it;
  // after it come X,Y and then comma-separated settings.
  const TCliOptions o = Parsed(
      {"--watermark-image", "/a@b/logo.png@-10,20,alpha=128,time=5-5", "--watermark-text",
       "Hi, you@me@3,4,font=DejaVu Sans,size=12,color=#ff8000,back=000010,bold,italic,underline,"
       "strikeout,time=7-",
       "--watermark-text", "Plain@0,0", "x"});
  ASSERT_EQ(o.WaterMarks.size(), 3u);
  const TWmRec& image = o.WaterMarks[0];
  // Kind is 1 for an image and 0 for a text, and the list keeps the order the options were given
  // in.
  EXPECT_EQ(image.Kind, 1);
  EXPECT_EQ(image.ImageFile, "/a@b/logo.png");
  EXPECT_EQ(image.ImageLeft, -10);
  EXPECT_EQ(image.ImageTop, 20);
  EXPECT_EQ(image.ImageAlpha, 128);
  EXPECT_EQ(image.StartSec, 5);
  EXPECT_EQ(image.EndSec, 5);
  const TWmRec& text = o.WaterMarks[1];
  EXPECT_EQ(text.Kind, 0);
  EXPECT_EQ(text.Text, "Hi, you@me");
  EXPECT_EQ(text.TextLeft, 3);
  EXPECT_EQ(text.TextTop, 4);
  EXPECT_EQ(text.TextFont.Name, "DejaVu Sans");
  EXPECT_EQ(text.TextFont.Size, 12);
  // "#ff8000" and "000010" both parse as hexadecimal RRGGBB, with or without the '#'; giving back=
  // also turns OpaqueBack on.
  EXPECT_EQ(text.TextFont.Color, 0xFF8000u);
  EXPECT_TRUE(text.OpaqueBack);
  EXPECT_EQ(text.BackColor, 0x000010u);
  EXPECT_TRUE(text.TextFont.Bold && text.TextFont.Italic && text.TextFont.Underline &&
              text.TextFont.StrikeOut);
  EXPECT_EQ(text.StartSec, 7);
  // An open end, as in "time=7-", is stored as INT32_MAX.
  EXPECT_EQ(text.EndSec, INT32_MAX);
  EXPECT_EQ(text.TextWidth, 0);
  const TWmRec& plain = o.WaterMarks[2];
  // Without settings a text gets kDefaultWaterMarkPoints, white, a transparent back, full alpha
  // and the whole run as its time.
  EXPECT_EQ(plain.TextFont.Size, kDefaultWaterMarkPoints);
  EXPECT_EQ(plain.TextFont.Color, 0xFFFFFFu);
  EXPECT_FALSE(plain.OpaqueBack);
  EXPECT_EQ(plain.TextAlpha, 255);
  EXPECT_EQ(plain.StartSec, 0);
  EXPECT_EQ(plain.EndSec, INT32_MAX);
  EXPECT_TRUE(Parsed({"x"}).WaterMarks.empty());

  // Each refused value must produce an error that contains the reason fragment given here and also
  // quotes the whole value as "not '...'".
  const struct {
    const char* Option;
    const char* Value;
    const char* Why;  // in the error text
  } refused[] = {
      {"--watermark-text", "Hello", "--watermark-text must be TEXT@X,Y"},
      {"--watermark-text", "@1,2", "(TEXT is empty)"},
      {"--watermark-image", "@1,2", "(FILE is empty)"},
      {"--watermark-image", "a.png@1", "--watermark-image must be FILE@X,Y"},
      {"--watermark-image", "a.png@1,y", "(X and Y are whole numbers of pixels)"},
      {"--watermark-image", "a.png@1,2,alpha=256", "(alpha is 0 (invisible) to 255 (opaque))"},
      {"--watermark-image", "a.png@1,2,alpha=-1", "(alpha is"},
      {"--watermark-image", "a.png@1,2,time=5", "(time is START-END"},
      {"--watermark-image", "a.png@1,2,time=6-5", "(time is START-END"},
      {"--watermark-image", "a.png@1,2,time=-1-5", "(time is START-END"},
      {"--watermark-image", "a.png@1,2,size=12", "(unknown setting 'size=12')"},
      {"--watermark-image", "a.png@1,2,bold", "(unknown setting 'bold')"},
      {"--watermark-text", "a@1,2,size=0", "(size is 1 to 500 points)"},
      {"--watermark-text", "a@1,2,size=501", "(size is 1 to 500 points)"},
      {"--watermark-text", "a@1,2,color=red", "(color is RRGGBB in hexadecimal)"},
      {"--watermark-text", "a@1,2,back=12345", "(back is RRGGBB in hexadecimal)"},
      {"--watermark-text", "a@1,2,bold=yes", "(unknown setting 'bold=yes')"},
      {"--watermark-text", "a@1,2,", "(unknown setting '')"},
  };
  for (const auto& r : refused) {
    const std::string error = ParseCommandLine({r.Option, r.Value, "x"}).Error;
    EXPECT_NE(error.find(r.Why), std::string::npos) << r.Value << ": " << error;
    // The value is quoted verbatim, so "a@1,2," shows the trailing comma that yields an empty,
    // unknown setting.
    EXPECT_NE(error.find(std::string("not '") + r.Value + "'"), std::string::npos) << error;
  }
}

TEST(CommandLineTest, EffectsAreTheFourValuesOfTheCropWindow) {
  // The four numbers are brightness, contrast, saturation and exposure in that order, each kept as
  // given inside its range.
  const TPictureEffects e = Parsed({"--effects", "300,-20,0,-255", "x"}).Effects;
  EXPECT_EQ(e.Brightness, 300);
  EXPECT_EQ(e.Contrast, -20);
  EXPECT_EQ(e.Saturation, 0);
  EXPECT_EQ(e.Exposure, -255);
  // 255,0,255,0 counts as neutral, the same as the defaults when --effects is absent.
  EXPECT_TRUE(Parsed({"--effects", "255,0,255,0", "x"}).Effects.Neutral());
  EXPECT_TRUE(Parsed({"x"}).Effects.Neutral());
}

TEST(CommandLineTest, TimesInClockFormOrSeconds) {
  // A text is plain seconds with an optional fraction, or M:SS, or H:MM:SS; minute and second
  // fields above 59, more than three fields, empty fields, a fraction before the last field, signs
  // and unit letters are refused.
  const struct {
    const char* Text;
    int64_t Us;  // -1: refused
  } cases[] = {
      {"0", 0},
      {"83", 83000000},
      {"83.25", 83250000},
      {"1:02", 62000000},
      {"1:02:03", 3723000000},
      {"0:00:01.5", 1500000},
      {"10:00:00", 36000000000},
      {"", -1},
      {"-1", -1},
      {"+3", -1},
      {"1:60", -1},
      {"1:60:00", -1},
      {"1:2:3:4", -1},
      {"1:", -1},
      {":5", -1},
      {"1.5:00", -1},
      {"abc", -1},
      {"5s", -1},
  };
  for (const auto& c : cases) {
    // ParseTimeUs returns an optional; "1:02:03" is 3600 + 120 + 3 = 3723 s, that is 3723000000
    // µs.
    const auto us = ParseTimeUs(c.Text);
    if (c.Us < 0) {
      EXPECT_FALSE(us) << c.Text;
    } else {
      EXPECT_EQ(us, c.Us) << c.Text;
    }
  }
}

TEST(CommandLineTest, TrimRangesAndCropBands) {
  // A lone start, or a start with a trailing dash, leaves EndUs at -1 for an open end.
  EXPECT_EQ(ParseTrimRange("10")->EndUs, -1);
  EXPECT_EQ(ParseTrimRange("10-")->StartUs, 10000000);
  EXPECT_EQ(ParseTrimRange("0:10-0:12")->EndUs, 12000000);
  // The end must lie after the start; equal times and a missing start are refused.
  EXPECT_FALSE(ParseTrimRange("12-10"));
  EXPECT_FALSE(ParseTrimRange("10-10"));
  EXPECT_FALSE(ParseTrimRange("-10"));

  const auto crop = ParseCropBands("2,4,6,8");
  ASSERT_TRUE(crop);
  EXPECT_EQ(crop->Top, 2);
  EXPECT_EQ(crop->Bottom, 4);
  EXPECT_EQ(crop->Left, 6);
  EXPECT_EQ(crop->Right, 8);
  // 65536 is the largest band taken.
  EXPECT_TRUE(ParseCropBands("0,65536,0,65536"));
  // Refused: three or five fields, an odd band, a negative or non-numeric field, an empty field,
  // and bands past 65536 even when the text would overflow an int.
  for (const char* bad : {"2,4,6", "2,4,6,8,10", "2,4,6,7", "-2,0,0,0", "a,0,0,0", "2,,6,8",
                          "65538,0,0,0", "2147483646,2,0,0", "0,0,99999999998,0"}) {
    EXPECT_FALSE(ParseCropBands(bad)) << bad;
  }
}

}  // namespace
}  // namespace marten
