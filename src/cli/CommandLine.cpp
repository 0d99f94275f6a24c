#include "cli/CommandLine.h"

#include <cmath>
#include <functional>
#include <stdexcept>

#include "codec/CodecUtils.h"
#include "editing/PictureEffects.h"
#include "profiles/ProfileParameters.h"
#include "profiles/TextValues.h"

namespace marten {
namespace {

// Turns the command line's "as-source" into the settings' "as source".
std::string AsSourceWord(const std::string& value) {
  return value == "as-source" || value == kAsSource ? kAsSource : value;
}

// Each checker returns the error text, or "" when the value was taken.
using TApply = std::function<std::string(TCliOptions&, const std::string&)>;

struct TOptionSpec {
  const char* Long;
  char Short;  // 0: none
  bool TakesValue;
  TApply Apply;
};

// A value above 0 (a whole number, or any number when fractional) or "as source", as `valid`
// (the settings dialog's rule where it has one) decides.
std::string SetPositive(std::optional<std::string>& field, const std::string& value,
                        const char* what, bool fractional, bool (*valid)(const std::string&)) {
  const std::string v = AsSourceWord(value);
  if (!valid(v)) {
    return Format("%s must be %s above 0 or as-source, not '%s'", what,
                  fractional ? "a number" : "a whole number", value.c_str());
  }
  field = v;
  return "";
}

bool ValidFrameRate(const std::string& text) {
  return text == kAsSource || ParseNumber(text).value_or(0) > 0;
}

// The settings dialog's check; what the dialog corrects is refused with the corrected size.
std::string SetFrameSize(TCliOptions& o, const std::string& value) {
  const TFrameSizeCheck check = CheckFrameSize(AsSourceWord(value));
  switch (check.Result) {
    case vcValid:
      o.Overrides.Size = check.AsSource
                             ? std::string(kAsSource)
                             : std::to_string(check.Width) + "x" + std::to_string(check.Height);
      return "";
    case vcCorrected:
      return "frame size must be a multiple of 2; the nearest is " + check.Corrected;
    case vcInvalid:
      break;
  }
  return "frame size must be WIDTHxHEIGHT or as-source, not '" + value + "'";
}

std::string SetChannels(TCliOptions& o, const std::string& value) {
  const std::string v = AsSourceWord(LowerCase(value));
  // Built in place: assigning a short literal to a string trips a false -Wrestrict of GCC 12 at
  // -O3.
  const char* channels = v == "1" || v == "mono"     ? "1"
                         : v == "2" || v == "stereo" ? "2"
                         : v == kAsSource            ? kAsSource
                                                     : nullptr;
  if (!channels) return "channels must be 1, 2, mono, stereo or as-source, not '" + value + "'";
  o.Overrides.Channels.emplace(channels);
  return "";
}

std::string SetVolume(TCliOptions& o, const std::string& value) {
  std::string v = value;
  if (!v.empty() && v.back() == '%') v.pop_back();
  const auto percent = ParseInteger(v);
  if (!percent || *percent <= 0) return "volume must be a percentage above 0, not '" + value + "'";
  o.Overrides.VolumePercent = *percent;
  return "";
}

std::string SetFit(TCliOptions& o, const std::string& value) {
  for (const char* word : {"full", "lbox", "pan", "center"}) {
    if (value == word) {
      o.Overrides.Fit = value;
      return "";
    }
  }
  return "fit must be full, lbox, pan or center, not '" + value + "'";
}

std::string SetJobs(TCliOptions& o, const std::string& value) {
  const auto n = ParseInteger(value);
  if (!n || *n < 1 || *n > 64)
    return "jobs must be a whole number from 1 to 64, not '" + value + "'";
  o.Jobs = *n;
  return "";
}

std::string SetLogLevel(TCliOptions& o, const std::string& value) {
  try {
    o.LogLevel = ParseLogLevel(value);
  } catch (const std::invalid_argument&) {
    return "log level must be quiet, panic, fatal, error, warning, info, verbose or debug, not '" +
           value + "'";
  }
  return "";
}

std::string SetMode(TCliOptions& o, TCliMode mode) {
  if (o.Mode != cmConvert && o.Mode != mode) {
    return "only one of --help, --version, --list-profiles, --info and --show-profile may be given";
  }
  o.Mode = mode;
  return "";
}

std::string NotAvailable(const char* option) {
  return Format("%s needs the watermark rendering, which this version does not have yet", option);
}

std::string SetEffects(TCliOptions& o, const std::string& value) {
  static const struct {
    const char* Name;
    int Min, Max;
  } kRanges[] = {{"brightness", kMinBrightness, kMaxBrightness},
                 {"contrast", kMinContrast, kMaxContrast},
                 {"saturation", kMinSaturation, kMaxSaturation},
                 {"exposure", kMinExposure, kMaxExposure}};
  const std::vector<std::string> parts = SplitChoiceList(value);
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
  o.Effects = {values[0], values[1], values[2], values[3]};
  return "";
}

const std::vector<TOptionSpec>& Specs() {
  using O = TCliOptions;
  using V = const std::string&;
  static const std::vector<TOptionSpec> specs = {
      {"help", 'h', false, [](O& o, V) { return SetMode(o, cmHelp); }},
      {"version", 0, false, [](O& o, V) { return SetMode(o, cmVersion); }},
      {"list-profiles", 0, false, [](O& o, V) { return SetMode(o, cmListProfiles); }},
      {"info", 0, false, [](O& o, V) { return SetMode(o, cmInfo); }},
      {"show-profile", 0, false, [](O& o, V) { return SetMode(o, cmShowProfile); }},
      {"config-dir", 0, true, [](O& o, V v) { return o.ConfigDir = v, std::string(); }},
      {"profile", 'p', true, [](O& o, V v) { return o.Profile = v, std::string(); }},
      {"output-dir", 'd', true, [](O& o, V v) { return o.OutputDir = v, std::string(); }},
      {"output", 'o', true, [](O& o, V v) { return o.OutputFile = v, std::string(); }},
      {"overwrite", 'y', false, [](O& o, V) { return o.Overwrite = true, std::string(); }},
      {"raw", 0, false, [](O& o, V) { return o.Raw = true, std::string(); }},
      {"input-options", 0, true, [](O& o, V v) { return o.InputOptions = v, std::string(); }},
      {"output-options", 0, true, [](O& o, V v) { return o.OutputOptions = v, std::string(); }},
      {"size", 0, true, SetFrameSize},
      {"video-bitrate", 0, true,
       [](O& o, V v) {
         return SetPositive(o.Overrides.VideoBitRate, v, "video bit rate", false,
                            ValidVideoBitRate);
       }},
      {"frame-rate", 0, true,
       [](O& o, V v) {
         return SetPositive(o.Overrides.FrameRate, v, "frame rate", true, ValidFrameRate);
       }},
      {"video-codec", 0, true, [](O& o, V v) { return o.Overrides.VideoCodec = v, std::string(); }},
      {"audio-codec", 0, true, [](O& o, V v) { return o.Overrides.AudioCodec = v, std::string(); }},
      {"sample-rate", 0, true,
       [](O& o, V v) {
         return SetPositive(o.Overrides.SampleRate, v, "sample rate", false, ValidSampleRate);
       }},
      {"channels", 0, true, SetChannels},
      {"audio-bitrate", 0, true,
       [](O& o, V v) {
         return SetPositive(o.Overrides.AudioBitRate, v, "audio bit rate", true, ValidAudioBitRate);
       }},
      {"volume", 0, true, SetVolume},
      {"fit", 0, true, SetFit},
      {"save", 0, false, [](O& o, V) { return o.Save = true, std::string(); }},
      {"trim", 0, true,
       [](O& o, V v) {
         o.Trim = ParseTrimRange(v);
         return o.Trim ? std::string()
                       : "trim must be START[-END] in H:MM:SS or seconds, not '" + v + "'";
       }},
      {"crop", 0, true,
       [](O& o, V v) {
         o.Crop = ParseCropBands(v);
         return o.Crop ? std::string()
                       : "crop must be TOP,BOTTOM,LEFT,RIGHT in even pixels, not '" + v + "'";
       }},
      {"effects", 0, true, SetEffects},
      {"watermark-image", 0, true, [](O&, V) { return NotAvailable("--watermark-image"); }},
      {"jobs", 'j', true, SetJobs},
      {"json", 0, false, [](O& o, V) { return o.Json = true, std::string(); }},
      {"quiet", 'q', false, [](O& o, V) { return o.Quiet = true, std::string(); }},
      {"log-level", 0, true, SetLogLevel},
  };
  return specs;
}

const TOptionSpec* FindLong(const std::string& name) {
  for (const auto& spec : Specs()) {
    if (name == spec.Long) return &spec;
  }
  return nullptr;
}

const TOptionSpec* FindShort(char letter) {
  for (const auto& spec : Specs()) {
    if (spec.Short && letter == spec.Short) return &spec;
  }
  return nullptr;
}

// The combinations that make no sense; "" when the options go together.
std::string CheckCombination(const TCliOptions& o) {
  const bool oneOutput = !o.OutputFile.empty();
  if (o.Mode == cmHelp || o.Mode == cmVersion || o.Mode == cmListProfiles) return "";
  if (o.Mode == cmInfo) return o.Files.empty() ? "--info needs at least one FILE" : "";
  if (o.Raw) {
    if (!oneOutput) return "--raw needs -o OUTFILE";
    if (!o.Profile.empty() || o.Overrides.Any() || o.Save) {
      return "--raw uses no profile: --profile, the profile parameters and --save do not apply";
    }
    if (o.Mode == cmShowProfile) return "--raw has no profile to show";
  }
  if (o.Save && !o.Overrides.Any()) return "--save needs a profile parameter to store";
  if (o.Overwrite && !oneOutput) return "--overwrite applies to -o OUTFILE only";
  if (oneOutput && o.Files.size() != 1) return "-o OUTFILE needs exactly one input FILE";
  if (o.Mode == cmConvert && o.Files.empty() && !o.Save) return "no input FILE given";
  return "";
}

}  // namespace

std::optional<int64_t> ParseTimeUs(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t colon; (colon = text.find(':', start)) != std::string::npos; start = colon + 1) {
    parts.push_back(text.substr(start, colon - start));
  }
  parts.push_back(text.substr(start));
  if (parts.size() > 3) return std::nullopt;
  const auto seconds = ParseNumber(parts.back());
  if (!seconds || *seconds < 0 || parts.back().front() == '+') return std::nullopt;
  if (parts.size() > 1 && *seconds >= 60) return std::nullopt;
  double total = *seconds;
  double unit = 60;
  for (size_t i = parts.size() - 1; i-- > 0; unit *= 60) {
    const auto n = ParseInteger(parts[i]);
    if (!n || *n < 0 || parts[i].front() == '+') return std::nullopt;
    if (i > 0 && *n >= 60) return std::nullopt;  // minutes below hours
    total += *n * unit;
  }
  if (total > 1e12) return std::nullopt;
  return static_cast<int64_t>(std::llround(total * 1e6));
}

std::optional<TTrimRange> ParseTrimRange(const std::string& text) {
  const auto dash = text.find('-');
  const auto start = ParseTimeUs(text.substr(0, dash));
  if (!start) return std::nullopt;
  TTrimRange range{*start, -1};
  if (dash != std::string::npos && dash + 1 < text.size()) {
    const auto end = ParseTimeUs(text.substr(dash + 1));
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
    if (!n || *n < 0 || *n % 2 || parts[i].front() == '+') return std::nullopt;
    values[i] = *n;
  }
  return TCropBands{values[0], values[1], values[2], values[3]};
}

TParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  TParsedCommandLine result;
  TCliOptions& o = result.Options;
  auto fail = [&](std::string text) {
    result.Error = std::move(text);
    return result;
  };
  bool filesOnly = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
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
      const std::string name = arg.substr(2, eq == std::string::npos ? eq : eq - 2);
      if (eq != std::string::npos) value = arg.substr(eq + 1);
      spec = FindLong(name);
      shown = "--" + name;
      if (!spec) return fail("unrecognized option '" + shown + "'");
      if (!spec->TakesValue && value) return fail("option '" + shown + "' takes no value");
    } else {
      spec = FindShort(arg[1]);
      if (!spec) return fail("unrecognized option '" + arg + "'");
      shown = arg.substr(0, 2);
      if (arg.size() > 2) {
        if (!spec->TakesValue) return fail("option '" + shown + "' takes no value");
        value = arg.substr(2);
      }
    }
    if (spec->TakesValue && !value) {
      if (i + 1 >= args.size()) return fail("option '" + shown + "' needs a value");
      value = args[++i];
    }
    if (std::string error = spec->Apply(o, value.value_or("")); !error.empty()) {
      return fail(error);
    }
  }
  if (std::string error = CheckCombination(o); !error.empty()) return fail(error);
  return result;
}

std::string UsageText() {
  return R"(Usage: marten-convert [OPTION]... FILE...
Converts each FILE with an output profile into the output folder, one task per file, with the
profiles and settings of Marten Video Converter.

Modes:
  -h, --help                 show this text
      --version              show the version
      --list-profiles        list the device groups and profiles with their codes
      --info FILE...         print the technical information of each FILE
      --show-profile [FILE...]
                             print the profile's settings and the options each FILE would get

Profile and output:
      --config-dir DIR       settings folder (default $MARTEN_CONFIG_DIR, else
                             ~/.config/marten-video-converter)
  -p, --profile CODE|NAME    profile by code (e.g. 2602) or display name; default: the last
                             profile chosen in the application ("FormatCode")
  -d, --output-dir DIR       output folder (default: "OutPutDir" of the settings); output files
                             are named SOURCE_(new).EXT and never overwrite a file
  -o, --output OUTFILE       one input only: write to OUTFILE (an existing file is refused)
  -y, --overwrite            with -o: replace an existing OUTFILE
  -j, --jobs N               convert up to N files at once (default 1)

Profile parameters for this run (stored in the settings only with --save):
      --size WxH|as-source   frame size
      --video-bitrate KBPS|as-source
      --frame-rate FPS|as-source
      --video-codec NAME     one of the profile's video encoders
      --audio-codec NAME     one of the profile's audio encoders
      --sample-rate HZ|as-source
      --channels 1|2|as-source
      --audio-bitrate KBPS|as-source
      --volume PERCENT       one of the profile's volume steps (100 = unchanged)
      --fit full|lbox|pan|center
                             how the picture fits the frame, always keeping its shape: the
                             whole frame (with wider or narrower pixels where the output can
                             store them), letterbox, pan and scan (cut to the frame's shape),
                             or padded and centred
      --save                 store these parameters in the profile's settings

Editing of each file:
      --trim START[-END]     convert only this range (H:MM:SS or seconds, e.g. 1:30-2:45.5)
      --crop T,B,L,R         remove rows and columns (even pixel counts) from the source, as
                             stored (before a turned phone clip is stood upright)
      --effects B,C,S,E      picture effects drawn into every frame, as the crop window sets
                             them: brightness 0..512, contrast -100..100, saturation 0..512,
                             exposure -255..512; 255,0,255,0 leaves the picture as it is
      --watermark-image FILE@X,Y[,ALPHA][,START-END]
                             not available yet (needs the watermark rendering)

For power users:
      --input-options TEXT   key=value lines (joined by newlines or "<CRLF>") for the input
      --output-options TEXT  key=value lines for the output
      --raw                  no profile: only the option strings, with -o OUTFILE
                             (e.g. --raw --output-options 'vcodec=copy<CRLF>acodec=copy')

Progress:
      --json                 one JSON object per progress and terminate event on stdout
  -q, --quiet                no progress and no summary; errors only
      --log-level LEVEL      quiet, panic, fatal, error (default), warning, info, verbose, debug

Ctrl-C stops the running conversions; their partly written files are closed properly.
Exit status: 0 every file converted, 1 a file failed or could not be opened, 2 bad usage,
130 stopped by Ctrl-C.
)";
}

}  // namespace marten
