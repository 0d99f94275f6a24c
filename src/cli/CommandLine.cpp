/*
 * Reads the arguments of marten-convert into TCliOptions through one static table of option rows.
 * Each row gives the long and short names, whether a value follows, a checker that stores the
 * value or returns the error text, and the group and texts for the help. ParseCommandLine looks
 * each option up in the table, gives its value to the row's checker and stops at the first error
 * text. Once every argument is read, it checks the options against each other. ProgramDoc copies
 * the same rows in the same order, so --help and the manual page follow the table. The time, trim,
 * crop and watermark parsers are also used outside the table.
 */
#include "cli/CommandLine.h"

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

#include "cli/OptionDocs.h"
#include "codec/CodecUtils.h"
#include "editing/PictureEffects.h"
#include "profiles/ProfileParameters.h"
#include "profiles/TextValues.h"

namespace marten {
namespace {

// Turns the command line's "as-source" into the settings' "as source".
std::string AsSourceWord(const std::string& value) {
  // Any other value comes back unchanged, so the caller's own check decides whether it is valid.
  return value == "as-source" || value == kAsSource ? kAsSource : value;
}

// Each checker returns the error text, or "" when the value was taken.
using TApply = std::function<std::string(TCliOptions&, const std::string&)>;

// One row per option: how it is read, and how --help and the manual page explain it.
struct TOptionSpec {
  const char* Long;
  char Short;  // 0: none
  bool TakesValue;
  TApply Apply;
  const char* Group;
  const char* Value;  // as shown after the names
  const char* Help;   // "": not shown to people
};

constexpr const char* kModes = "Modes";
constexpr const char* kOutput = "Profile and output";
constexpr const char* kParameters =
    "Profile parameters for this run (stored in the settings only with --save)";
constexpr const char* kEditing = "Editing of each file";
constexpr const char* kPowerUsers = "For power users";
constexpr const char* kProgress = "Progress";

// A frame rate above 0 (any number) or "as source".
std::string SetFrameRate(TCliOptions& o, const std::string& value) {
  const std::string v = AsSourceWord(value);
  // A value that is not a number gives value_or(0), so "abc", "0" and "-5" all fail the same test.
  if (!(v == kAsSource || ParseNumber(v).value_or(0) > 0)) {
    return "frame rate must be a number above 0 or as-source, not '" + value + "'";
  }
  o.Overrides.FrameRate = v;
  return "";
}

// A rate the settings dialog takes (`valid`), its refusal naming the range.
std::string SetRate(std::optional<std::string>& field, const std::string& value, const char* what,
                    const TTypedRange& range, const char* unit, bool (*valid)(const std::string&)) {
  const std::string v = AsSourceWord(value);
  // The range is passed only to word the refusal; whether the value is valid is decided by `valid`
  // alone.
  if (!valid(v)) {
    return Format("%s must be %s from %s %s or as-source, not '%s'", what,
                  range.Fractional ? "a number" : "a whole number", RangeText(range).c_str(), unit,
                  value.c_str());
  }
  field = v;
  return "";
}

// The settings dialog's check; what the dialog corrects is refused with the corrected size.
std::string SetFrameSize(TCliOptions& o, const std::string& value) {
  const TFrameSizeCheck check = CheckFrameSize(AsSourceWord(value));
  switch (check.Result) {
    case vcValid:
      // A valid size is stored rebuilt from the parsed width and height, so the settings always
      // get the form "WxH".
      o.Overrides.Size = check.AsSource
                             ? std::string(kAsSource)
                             : std::to_string(check.Width) + "x" + std::to_string(check.Height);
      return "";
    case vcCorrected:
      return "frame size must be a multiple of 2; the nearest is " + check.Corrected;
    case vcInvalid:
      break;
  }
  // Reached for vcInvalid, which breaks out of the switch.
  return "frame size must be WIDTHxHEIGHT or as-source, not '" + value + "'";
}

std::string SetChannels(TCliOptions& o, const std::string& value) {
  // The value is lower-cased before AsSourceWord, so "Mono", "STEREO" and "As-Source" are all
  // taken.
  const std::string v = AsSourceWord(LowerCase(value));
  // Built in place: assigning a short literal to a string trips a false -Wrestrict of GCC 12 at
  // -O3.
  const char* channels = v == "1" || v == "mono"     ? "1"
                         : v == "2" || v == "stereo" ? "2"
                         : v == kAsSource            ? kAsSource
                                                     : nullptr;
  // Both the words and the digits are stored as the digits "1" or "2".
  if (!channels) return "channels must be 1, 2, mono, stereo or as-source, not '" + value + "'";
  o.Overrides.Channels.emplace(channels);
  return "";
}

std::string SetVolume(TCliOptions& o, const std::string& value) {
  std::string v = value;
  // Only one trailing '%' is dropped, so "150%" and "150" both give 150.
  if (!v.empty() && v.back() == '%') v.pop_back();
  const auto percent = ParseInteger(v);
  // Only zero and negative values are refused here; no upper limit is checked.
  if (!percent || *percent <= 0) return "volume must be a percentage above 0, not '" + value + "'";
  o.Overrides.VolumePercent = *percent;
  return "";
}

std::string SetFit(TCliOptions& o, const std::string& value) {
  // The match is exact and case-sensitive, so "Full" is refused.
  for (const char* word : {"full", "lbox", "pan", "center"}) {
    if (value == word) {
      o.Overrides.Fit = value;
      return "";
    }
  }
  return "fit must be full, lbox, pan or center, not '" + value + "'";
}

// An empty name would quietly mean "the default" (or "no -o"); a name given must name something.
std::string SetName(std::string& field, const std::string& value, const char* what) {
  if (value.empty()) return Format("%s must not be empty", what);
  field = value;
  return "";
}

std::string SetJobs(TCliOptions& o, const std::string& value) {
  const auto n = ParseInteger(value);
  // Jobs must be from 1 to 64; "0", "65" and "two" are all refused.
  if (!n || *n < 1 || *n > 64)
    return "jobs must be a whole number from 1 to 64, not '" + value + "'";
  o.Jobs = *n;
  return "";
}

std::string SetLogLevel(TCliOptions& o, const std::string& value) {
  // ParseLogLevel signals an unknown word by throwing invalid_argument, which becomes the error
  // text; any other exception is not caught here.
  try {
    o.LogLevel = ParseLogLevel(value);
  } catch (const std::invalid_argument&) {
    return "log level must be quiet, panic, fatal, error, warning, info, verbose or debug, not '" +
           value + "'";
  }
  return "";
}

std::string SetMode(TCliOptions& o, TCliMode mode) {
  // cmConvert is the starting mode, so the first mode option is always taken. Repeating the same
  // mode is accepted: "--help --help" passes, while "--help --version" is refused.
  if (o.Mode != cmConvert && o.Mode != mode) {
    return "only one of --help, --version, --list-profiles, --info and --show-profile may be given";
  }
  o.Mode = mode;
  return "";
}

std::string SetEffects(TCliOptions& o, const std::string& value) {
  // The rows follow the order of the four values, so parts[i] is checked against kRanges[i].
  static const struct {
    const char* Name;
    int Min, Max;
  } kRanges[] = {{"brightness", kMinBrightness, kMaxBrightness},
                 {"contrast", kMinContrast, kMaxContrast},
                 {"saturation", kMinSaturation, kMaxSaturation},
                 {"exposure", kMinExposure, kMaxExposure}};
  const std::vector<std::string> parts = SplitChoiceList(value);
  // Exactly four comma-separated values are needed; three or five are refused with the expected
  // form.
  if (parts.size() != 4) {
    return "effects must be BRIGHTNESS,CONTRAST,SATURATION,EXPOSURE, not '" + value + "'";
  }
  int values[4];
  for (int i = 0; i < 4; ++i) {
    const auto n = ParseInteger(parts[i]);
    if (!n || *n < kRanges[i].Min || *n > kRanges[i].Max) {
      return Format("%s must be a whole number from %d to %d, not '%s'", kRanges[i].Name,
                    kRanges[i].Min, kRanges[i].Max, parts[i].c_str());
    }
    values[i] = *n;
  }
  // o.Effects is assigned only after all four values have passed, and the first value out of range
  // ends parsing.
  o.Effects = {values[0], values[1], values[2], values[3]};
  return "";
}

// A colour as RRGGBB in hexadecimal, with or without a leading '#'.
std::optional<uint32_t> ParseColour(const std::string& text) {
  // Only one leading '#' is removed, so "##ffffff" leaves "#ffffff", which fails the hex-digit
  // test.
  const std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
  // Exactly six hex digits are required, so stoul cannot throw here and the result is at most
  // 0xFFFFFF.
  if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
}

// "WHAT@X,Y[,KEY=VALUE|FLAG...]": the part before the last '@', the position and the settings.
// Returns the error text, or "".
}  // namespace

// The '@' is found from the right, so the text may contain '@'. For example, "me@home@10,20" gives
// the text "me@home" at x 10 and y 20.
std::string AddWaterMark(TCliOptions& o, const std::string& value, int kind) {
  const char* option = kind == kWaterMarkText ? "--watermark-text" : "--watermark-image";
  const char* what = kind == kWaterMarkText ? "TEXT" : "FILE";
  const std::string form =
      kind == kWaterMarkText
          ? "TEXT@X,Y[,font=NAME][,size=POINTS][,color=RRGGBB][,back=RRGGBB][,alpha=A]"
            "[,time=START-END][,bold][,italic][,underline][,strikeout]"
          : "FILE@X,Y[,alpha=A][,time=START-END]";
  // Each refusal repeats the full form of the option and, when a reason is given, adds it in
  // parentheses.
  const auto bad = [&](const std::string& why) {
    return Format("%s must be %s%s, not '%s'", option, form.c_str(),
                  why.empty() ? "" : (" (" + why + ")").c_str(), value.c_str());
  };
  const size_t at = value.rfind('@');
  if (at == std::string::npos) return bad("");
  TWmRec mark;
  mark.Kind = kind;
  // By default a watermark lasts the whole file: from second 0 to the largest int32, opaque, at
  // the default size and in white.
  mark.StartSec = 0;
  mark.EndSec = std::numeric_limits<int32_t>::max();
  mark.TextAlpha = mark.ImageAlpha = 255;
  mark.TextFont.Size = kDefaultWaterMarkPoints;
  mark.TextFont.Color = 0xFFFFFF;
  const std::string subject = value.substr(0, at);
  if (subject.empty()) return bad(std::string(what) + " is empty");
  (kind == kWaterMarkText ? mark.Text : mark.ImageFile) = subject;
  // The first two items after the '@' are X and Y; any further items are settings.
  const std::vector<std::string> parts = SplitChoiceList(value.substr(at + 1));
  if (parts.size() < 2) return bad("");
  const auto x = ParseInteger(parts[0]), y = ParseInteger(parts[1]);
  // X and Y may be negative, because only whole numbers are required.
  if (!x || !y) return bad("X and Y are whole numbers of pixels");
  (kind == kWaterMarkText ? mark.TextLeft : mark.ImageLeft) = *x;
  (kind == kWaterMarkText ? mark.TextTop : mark.ImageTop) = *y;
  // Each setting is "key=value" or a bare flag. A key that is given again replaces the earlier
  // value.
  for (size_t i = 2; i < parts.size(); ++i) {
    const size_t eq = parts[i].find('=');
    const std::string key = parts[i].substr(0, eq);
    // Without '=', the whole item is the key and `flag` is set. So a bare "alpha" or "time"
    // matches no branch and is refused as an unknown setting.
    const std::string v = eq == std::string::npos ? "" : parts[i].substr(eq + 1);
    const bool flag = eq == std::string::npos;
    if (key == "alpha" && !flag) {
      const auto a = ParseInteger(v);
      if (!a || *a < 0 || *a > 255) return bad("alpha is 0 (invisible) to 255 (opaque)");
      (kind == kWaterMarkText ? mark.TextAlpha : mark.ImageAlpha) = *a;
    } else if (key == "time" && !flag) {
      // "10-20" gives seconds 10 to 20, and "10-" runs to the largest int32. "10" has no dash and
      // is refused.
      const size_t dash = v.find('-');
      const auto start = ParseInteger(v.substr(0, dash));
      const auto end = dash == std::string::npos || dash + 1 == v.size()
                           ? std::optional<int>(std::numeric_limits<int32_t>::max())
                           : ParseInteger(v.substr(dash + 1));
      if (dash == std::string::npos || !start || !end || *start < 0 || *end < *start) {
        return bad("time is START-END or START- in whole seconds, END not before START");
      }
      mark.StartSec = *start;
      mark.EndSec = *end;
    } else if (kind == kWaterMarkText && key == "font" && !flag && !v.empty()) {
      mark.TextFont.Name = v;
    } else if (kind == kWaterMarkText && key == "size" && !flag) {
      const auto points = ParseInteger(v);
      if (!points || *points < 1 || *points > kMaxWaterMarkPoints) {
        return bad(Format("size is 1 to %d points", kMaxWaterMarkPoints));
      }
      mark.TextFont.Size = *points;
    } else if (kind == kWaterMarkText && (key == "color" || key == "back") && !flag) {
      const auto colour = ParseColour(v);
      if (!colour) return bad(key + " is RRGGBB in hexadecimal");
      if (key == "color") {
        mark.TextFont.Color = *colour;
      } else {
        mark.BackColor = *colour;
        mark.OpaqueBack = true;
      }
    } else if (kind == kWaterMarkText && flag && key == "bold") {
      mark.TextFont.Bold = true;
    } else if (kind == kWaterMarkText && flag && key == "italic") {
      mark.TextFont.Italic = true;
    } else if (kind == kWaterMarkText && flag && key == "underline") {
      mark.TextFont.Underline = true;
    } else if (kind == kWaterMarkText && flag && key == "strikeout") {
      mark.TextFont.StrikeOut = true;
    } else {
      return bad("unknown setting '" + parts[i] + "'");
    }
  }
  // Watermarks are appended in command-line order, which is the order they are stacked.
  o.WaterMarks.push_back(std::move(mark));
  return "";
}

namespace {

// The table is built once, on first use, and its order is the order of the help. A lambda that
// only sets a field uses the comma operator to return "" after storing. A row with an empty Help
// text is hidden from the help, as "help-man" is.
const std::vector<TOptionSpec>& Specs() {
  using O = TCliOptions;
  using V = const std::string&;
  static const std::vector<TOptionSpec> specs = {
      {"help", 'h', false, [](O& o, V) { return SetMode(o, cmHelp); }, kModes, "",
       "show this text"},
      {"version", 0, false, [](O& o, V) { return SetMode(o, cmVersion); }, kModes, "",
       "show the version"},
      {"list-profiles", 0, false, [](O& o, V) { return SetMode(o, cmListProfiles); }, kModes, "",
       "list the device groups and profiles with their codes"},
      {"info", 0, false, [](O& o, V) { return SetMode(o, cmInfo); }, kModes, "FILE...",
       "print the technical information of each FILE"},
      {"show-profile", 0, false, [](O& o, V) { return SetMode(o, cmShowProfile); }, kModes,
       "[FILE...]", "print the profile's settings and the options each FILE would get"},
      // Made for the build, which writes the manual page from these rows.
      {"help-man", 0, false, [](O& o, V) { return SetMode(o, cmManPage); }, kModes, "", ""},
      {"config-dir", 0, true,
       [](O& o, V v) { return SetName(o.ConfigDir, v, "the settings folder"); }, kOutput, "DIR",
       "settings folder (default $MARTEN_CONFIG_DIR, else ~/.config/marten-video-converter)"},
      {"profile", 'p', true, [](O& o, V v) { return SetName(o.Profile, v, "the profile"); },
       kOutput, "CODE|NAME",
       "profile by code (e.g. 2602) or display name; default: the last profile chosen in the "
       "application (\"FormatCode\")"},
      {"output-dir", 'd', true,
       [](O& o, V v) { return SetName(o.OutputDir, v, "the output folder"); }, kOutput, "DIR",
       "output folder (default: \"OutPutDir\" of the settings); output files are named "
       "SOURCE_(new).EXT and never overwrite a file"},
      {"output", 'o', true, [](O& o, V v) { return SetName(o.OutputFile, v, "OUTFILE"); }, kOutput,
       "OUTFILE", "one input only: write to OUTFILE (an existing file is refused)"},
      {"overwrite", 'y', false, [](O& o, V) { return o.Overwrite = true, std::string(); }, kOutput,
       "", "with -o: replace an existing OUTFILE"},
      {"jobs", 'j', true, SetJobs, kOutput, "N", "convert up to N files at once (default 1)"},
      {"allow-outside-writes", 0, false,
       [](O& o, V) { return o.AllowOutsideWrites = true, std::string(); }, kOutput, "",
       "let option strings write files outside the output folder (statistics, logs, playlist "
       "segments, the legs of a tee output); refused otherwise"},
      {"size", 0, true, SetFrameSize, kParameters, "WxH|as-source", "frame size"},
      {"video-bitrate", 0, true,
       [](O& o, V v) {
         // kVideoBitRateRange shapes only the wording of the refusal; ValidVideoBitRate decides
         // whether the value is taken.
         return SetRate(o.Overrides.VideoBitRate, v, "video bit rate", kVideoBitRateRange, "kbit/s",
                        ValidVideoBitRate);
       },
       kParameters, "KBPS|as-source", "video bit rate in kbit/s (1 to 2147483)"},
      {"frame-rate", 0, true, SetFrameRate, kParameters, "FPS|as-source", "pictures per second"},
      {"video-codec", 0, true, [](O& o, V v) { return o.Overrides.VideoCodec = v, std::string(); },
       kParameters, "NAME", "one of the profile's video encoders"},
      {"audio-codec", 0, true, [](O& o, V v) { return o.Overrides.AudioCodec = v, std::string(); },
       kParameters, "NAME", "one of the profile's audio encoders"},
      {"sample-rate", 0, true,
       [](O& o, V v) {
         return SetRate(o.Overrides.SampleRate, v, "sample rate", kSampleRateRange, "Hz",
                        ValidSampleRate);
       },
       kParameters, "HZ|as-source", "sound samples per second (8000 to 192000)"},
      {"channels", 0, true, SetChannels, kParameters, "1|2|as-source", "mono or stereo sound"},
      {"audio-bitrate", 0, true,
       [](O& o, V v) {
         return SetRate(o.Overrides.AudioBitRate, v, "audio bit rate", kAudioBitRateRange, "kbit/s",
                        ValidAudioBitRate);
       },
       kParameters, "KBPS|as-source", "sound bit rate in kbit/s (1 to 2147483)"},
      {"volume", 0, true, SetVolume, kParameters, "PERCENT",
       "one of the profile's volume steps (100 = unchanged)"},
      {"fit", 0, true, SetFit, kParameters, "full|lbox|pan|center",
       "how the picture fits the frame, always keeping its shape: the whole frame (with wider or "
       "narrower pixels where the output can store them), letterbox, pan and scan (cut to the "
       "frame's shape), or padded and centred"},
      {"save", 0, false, [](O& o, V) { return o.Save = true, std::string(); }, kParameters, "",
       "store these parameters in the profile's settings"},
      {"trim", 0, true,
       [](O& o, V v) {
         // A malformed range leaves o.Trim empty, and the error text then ends parsing.
         o.Trim = ParseTrimRange(v);
         return o.Trim ? std::string()
                       : "trim must be START[-END] in H:MM:SS or seconds, not '" + v + "'";
       },
       kEditing, "START[-END]", "convert only this range (H:MM:SS or seconds, e.g. 1:30-2:45.5)"},
      {"crop", 0, true,
       [](O& o, V v) {
         // As with --trim, an empty result both clears o.Crop and makes this row return the error.
         o.Crop = ParseCropBands(v);
         return o.Crop ? std::string()
                       : Format(
                             "crop must be TOP,BOTTOM,LEFT,RIGHT in even pixels from 0 to %d, "
                             "not '%s'",
                             kMaxCropBand, v.c_str());
       },
       kEditing, "T,B,L,R",
       "remove rows and columns (even pixel counts) from the source, as stored (before a turned "
       "phone clip is stood upright)"},
      {"effects", 0, true, SetEffects, kEditing, "B,C,S,E",
       "picture effects drawn into every frame, as the crop window sets them: brightness 0..512, "
       "contrast -100..100, saturation 0..512, exposure -255..512; 255,0,255,0 leaves the picture "
       "as it is"},
      {"watermark-text", 0, true, [](O& o, V v) { return AddWaterMark(o, v, kWaterMarkText); },
       kEditing, "TEXT@X,Y[,SETTING...]",
       "draw TEXT with its top-left corner at X,Y of the source picture as it is shown (upright "
       "for a turned phone clip; pixels, before any crop; "
       "may be negative). Settings: font=NAME, size=POINTS (default 26), color=RRGGBB (default "
       "ffffff), back=RRGGBB (an opaque background; default none), alpha=0..255 (default 255, "
       "opaque), time=START-END or START- (whole seconds of the source, both included; default "
       "the whole file), bold, italic, underline, strikeout. Repeat for more watermarks; later "
       "ones lie on top"},
      {"watermark-image", 0, true, [](O& o, V v) { return AddWaterMark(o, v, kWaterMarkImage); },
       kEditing, "FILE@X,Y[,SETTING...]",
       "draw the picture FILE (BMP, PNG, JPEG, ...) at its own size at X,Y, as --watermark-text "
       "places text. Settings: alpha=0..255, time=START-END or START-. A file that cannot be read "
       "leaves the pictures it is due in unchanged, each with an error line"},
      {"input-options", 0, true, [](O& o, V v) { return o.InputOptions = v, std::string(); },
       kPowerUsers, "TEXT",
       "key=value lines (joined by newlines or \"<CRLF>\") for the input, also when the file is "
       "first read (e.g. 'f=rawvideo<CRLF>s=320x240' for raw pictures)"},
      {"output-options", 0, true, [](O& o, V v) { return o.OutputOptions = v, std::string(); },
       kPowerUsers, "TEXT",
       "key=value lines for the output; with a profile they win over the profile's values of the "
       "same options"},
      {"raw", 0, false, [](O& o, V) { return o.Raw = true, std::string(); }, kPowerUsers, "",
       "no profile: only the option strings, with -o OUTFILE (e.g. --raw --output-options "
       "'vcodec=copy<CRLF>acodec=copy')"},
      {"json", 0, false, [](O& o, V) { return o.Json = true, std::string(); }, kProgress, "",
       "one JSON object per progress and terminate event on stdout"},
      {"strict", 0, false, [](O& o, V) { return o.Strict = true, std::string(); }, kProgress, "",
       "an output that does not fit the limits of its profile's device counts as failed (exit "
       "status 1); every output of a profile is checked and the result shown after it"},
      {"quiet", 'q', false, [](O& o, V) { return o.Quiet = true, std::string(); }, kProgress, "",
       "no progress and no summary; errors only"},
      {"log-level", 0, true, SetLogLevel, kProgress, "LEVEL",
       "quiet, panic, fatal, error (default), warning, info, verbose, debug"},
  };
  return specs;
}

// The search is linear over the table and returns the first row whose long name matches exactly.
const TOptionSpec* FindLong(const std::string& name) {
  for (const auto& spec : Specs()) {
    if (name == spec.Long) return &spec;
  }
  return nullptr;
}

const TOptionSpec* FindShort(char letter) {
  for (const auto& spec : Specs()) {
    // Rows with Short 0 have no letter and are skipped, so they can never be matched by a short
    // form.
    if (spec.Short && letter == spec.Short) return &spec;
  }
  return nullptr;
}

// The combinations that make no sense; "" when the options go together.
std::string CheckCombination(const TCliOptions& o) {
  const bool oneOutput = !o.OutputFile.empty();
  // These modes print something fixed, so every other option and FILE is accepted and ignored.
  if (o.Mode == cmHelp || o.Mode == cmManPage || o.Mode == cmVersion || o.Mode == cmListProfiles) {
    return "";
  }
  // --info checks only that it has files; the later rules never apply to it.
  if (o.Mode == cmInfo) return o.Files.empty() ? "--info needs at least one FILE" : "";
  // The --raw rules come first, so their more precise text wins over the general ones below.
  if (o.Raw) {
    if (!oneOutput) return "--raw needs -o OUTFILE";
    if (!o.Profile.empty() || o.Overrides.Any() || o.Save) {
      return "--raw uses no profile: --profile, the profile parameters and --save do not apply";
    }
    if (o.Mode == cmShowProfile) return "--raw has no profile to show";
  }
  if (o.Save && !o.Overrides.Any()) return "--save needs a profile parameter to store";
  if (o.Strict && o.Raw) return "--strict needs a profile: raw conversions are not checked";
  if (o.Overwrite && !oneOutput) return "--overwrite applies to -o OUTFILE only";
  if (oneOutput && o.Files.size() != 1) return "-o OUTFILE needs exactly one input FILE";
  // Convert mode may run without files only with --save, which just stores the parameters.
  // --show-profile needs no FILE.
  if (o.Mode == cmConvert && o.Files.empty() && !o.Save) return "no input FILE given";
  return "";
}

}  // namespace

// The text is split at each colon into at most three parts. The last part is seconds and may have
// a fraction; the parts before it must be whole numbers. For example, "1:30:05.5" gives 5.5 +
// 30·60 + 1·3600 = 5405.5 s, which is 5405500000 µs.
std::optional<int64_t> ParseTimeUs(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t colon; (colon = text.find(':', start)) != std::string::npos; start = colon + 1) {
    parts.push_back(text.substr(start, colon - start));
  }
  parts.push_back(text.substr(start));
  if (parts.size() > 3) return std::nullopt;
  const auto seconds = ParseNumber(parts.back());
  // A leading '+' is refused even where the number parser would accept it, so "+5" is not a time.
  if (!seconds || *seconds < 0 || parts.back().front() == '+') return std::nullopt;
  // Seconds of 60 or more are allowed only with no colons: "83" is taken, while "1:83" is refused.
  if (parts.size() > 1 && *seconds >= 60) return std::nullopt;
  double total = *seconds;
  double unit = 60;
  // The loop runs from the part before the seconds down to the first part, with units of 60 and
  // then 3600. The first part, whether hours or minutes, has no upper limit, so "90:00" gives 5400
  // s.
  for (size_t i = parts.size() - 1; i-- > 0; unit *= 60) {
    const auto n = ParseInteger(parts[i]);
    if (!n || *n < 0 || parts[i].front() == '+') return std::nullopt;
    if (i > 0 && *n >= 60) return std::nullopt;  // minutes below hours
    total += *n * unit;
  }
  // Capping at 1e12 seconds keeps total·1e6, at most 1e18, below the int64 maximum of about
  // 9.2e18.
  if (total > 1e12) return std::nullopt;
  // The result is rounded to the nearest microsecond, so "0.0000004" gives 0.
  return static_cast<int64_t>(std::llround(total * 1e6));
}

// The text is split at the first '-'. An EndUs of -1 means the range runs to the end, both for
// "90" and for "90-".
std::optional<TTrimRange> ParseTrimRange(const std::string& text) {
  const auto dash = text.find('-');
  const auto start = ParseTimeUs(text.substr(0, dash));
  if (!start) return std::nullopt;
  TTrimRange range{*start, -1};
  if (dash != std::string::npos && dash + 1 < text.size()) {
    const auto end = ParseTimeUs(text.substr(dash + 1));
    // The end must come strictly after the start, so "1:30-1:30" is refused.
    if (!end || *end <= *start) return std::nullopt;
    range.EndUs = *end;
  }
  return range;
}

std::optional<TCropBands> ParseCropBands(const std::string& text) {
  const std::vector<std::string> parts = SplitChoiceList(text);
  if (parts.size() != 4) return std::nullopt;
  int values[4];
  for (int i = 0; i < 4; ++i) {
    const auto n = ParseInteger(parts[i]);
    // Each band must be even and from 0 to kMaxCropBand without a '+'; "3" and "+2" are refused.
    if (!n || *n < 0 || *n > kMaxCropBand || *n % 2 || parts[i].front() == '+') {
      return std::nullopt;
    }
    values[i] = *n;
  }
  // The values are stored in the order given: top, bottom, left, right.
  return TCropBands{values[0], values[1], values[2], values[3]};
}

TParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  TParsedCommandLine result;
  TCliOptions& o = result.Options;
  // Returns a copy of the result with its error set, so the first error ends the parse and the
  // options read so far come back with it.
  auto fail = [&](std::string text) {
    result.Error = std::move(text);
    return result;
  };
  bool filesOnly = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" and every argument after "--" are files, as is anything that does not start with
    // '-'.
    if (filesOnly || arg.size() < 2 || arg[0] != '-') {
      o.Files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      filesOnly = true;
      continue;
    }
    const TOptionSpec* spec = nullptr;
    std::optional<std::string> value;
    std::string shown = arg;
    if (arg[1] == '-') {
      const auto eq = arg.find('=');
      // "--jobs=4" gives the name "jobs" and the value "4". "--jobs=" gives an empty value, which
      // the checker then sees and refuses.
      const std::string name = arg.substr(2, eq == std::string::npos ? eq : eq - 2);
      if (eq != std::string::npos) value = arg.substr(eq + 1);
      spec = FindLong(name);
      shown = "--" + name;
      if (!spec) return fail("unrecognized option '" + shown + "'");
      if (!spec->TakesValue && value) return fail("option '" + shown + "' takes no value");
    } else {
      // Only the letter after '-' is looked up and the rest is its value, so "-j4" means -j 4.
      // Grouped flags such as "-qy" are refused, because -q takes no value.
      spec = FindShort(arg[1]);
      if (!spec) return fail("unrecognized option '" + arg + "'");
      shown = arg.substr(0, 2);
      if (arg.size() > 2) {
        if (!spec->TakesValue) return fail("option '" + shown + "' takes no value");
        value = arg.substr(2);
      }
    }
    // The next argument is taken as the value even when it starts with '-', so "-o -x" writes to
    // "-x".
    if (spec->TakesValue && !value) {
      if (i + 1 >= args.size()) return fail("option '" + shown + "' needs a value");
      value = args[++i];
    }
    // An option without a value has its checker called with "".
    if (std::string error = spec->Apply(o, value.value_or("")); !error.empty()) {
      return fail(error);
    }
  }
  // The combinations are checked only after every argument is read, so the order of the options
  // does not matter to them.
  if (std::string error = CheckCombination(o); !error.empty()) return fail(error);
  return result;
}

TProgramDoc ProgramDoc() {
  TProgramDoc doc;
  doc.Name = "marten-convert";
  doc.Synopsis = "[OPTION]... FILE...";
  doc.Summary = "convert video and audio files with the profiles of Marten Video Converter";
  doc.Description =
      "Converts each FILE with an output profile into the output folder, one task per file, "
      "with the profiles and settings of Marten Video Converter.";
  // Hidden rows are copied too, with their empty Help text, so the formatter receives the full
  // table in table order.
  for (const TOptionSpec& spec : Specs()) {
    doc.Options.push_back({spec.Group, spec.Long, spec.Short, spec.Value, spec.Help});
  }
  doc.Closing = {
      {"Stopping",
       "Ctrl-C (as well as SIGTERM and SIGHUP) stops all running conversions at once; their "
       "partly written files are closed properly. When the reader of the standard output goes "
       "away (marten-convert --json ... | head -1), the conversions go on without output."},
      {"Exit status",
       "Exit status: 0 every file converted, 1 a file failed or could not be opened (or, with "
       "--strict, does not fit its device), 2 bad usage; stopped by a signal, 128 + its number, as a shell reports it: 130 for Ctrl-C "
       "(SIGINT), 143 for SIGTERM, 129 for SIGHUP."},
      {"Environment",
       "The settings folder is $MARTEN_CONFIG_DIR when --config-dir is not given; the delivered "
       "catalogue and settings are copied from $MARTEN_DATA_DIR at the first start (default: "
       "../share/marten-video-converter beside the program); MARTEN_LOG_STDERR=1 shows library "
       "and component lines on standard error; each run keeps a private copy of the settings in "
       "$TMPDIR, or in /tmp when that is unusable."},
  };
  return doc;
}

std::string UsageText() {
  // --help and the manual page are built from the same ProgramDoc, so the two always list the same
  // options.
  return HelpText(ProgramDoc());
}

std::string ManPageText() {
  return ManPage(ProgramDoc(), MARTEN_VERSION, MARTEN_RELEASE_DATE);
}

}  // namespace marten
