// The command line of marten-convert: what the user asked for, read and checked for form. Checks
// that need the profile catalogue (which codecs a profile offers) come later, in the overrides.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/OptionDocs.h"
#include "codec/CodecLogger.h"
#include "jobrecord/WaterMarkRecord.h"
#include "profiles/ProfileParameters.h"
#include "profiles/TaskPlanning.h"

namespace marten {

enum TCliMode { cmConvert, cmHelp, cmManPage, cmVersion, cmListProfiles, cmShowProfile, cmInfo };

struct TCliOptions {
  TCliMode Mode = cmConvert;
  std::vector<std::string> Files;
  std::string ConfigDir;
  std::string Profile;  // code or display name; empty: the settings' "FormatCode"
  std::string OutputDir;
  std::string OutputFile;           // -o: one input only
  bool Overwrite = false;           // -o may replace an existing file
  bool AllowOutsideWrites = false;  // option strings may write files outside the output folder
  bool Raw = false;
  std::string InputOptions;
  std::string OutputOptions;
  TProfileOverrides Overrides;
  bool Save = false;
  std::optional<TTrimRange> Trim;
  std::optional<TCropBands> Crop;
  TPictureEffects Effects;
  // In command-line order, later ones on top; text boxes are sized when the text can be measured.
  std::vector<TWmRec> WaterMarks;
  int Jobs = 1;
  bool Json = false;
  bool Quiet = false;
  bool Strict = false;  // an output that does not fit its profile's device fails
  TLogLevel LogLevel = llError;
};

struct TParsedCommandLine {
  TCliOptions Options;
  std::string Error;  // not empty: bad usage
};

// args without the program name.
TParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The option table with the texts around it, as --help and the manual page show it.
TProgramDoc ProgramDoc();
// --help, and the manual page marten-convert(1) in man(7) form: both from the option table.
std::string UsageText();
std::string ManPageText();

// "H:MM:SS[.fff]", "M:SS", or seconds ("83", "83.5"); microseconds, none when malformed.
std::optional<int64_t> ParseTimeUs(const std::string& text);
// "START", "START-" or "START-END" with END after START.
std::optional<TTrimRange> ParseTrimRange(const std::string& text);
// The font size of a text watermark unless one is given, and the largest one taken (points).
inline constexpr int kDefaultWaterMarkPoints = 26;
inline constexpr int kMaxWaterMarkPoints = 500;
// --watermark-text (kind 0) and --watermark-image (kind 1): "WHAT@X,Y[,SETTING...]". Appends the
// watermark to o.WaterMarks; the error text, or "".
std::string AddWaterMark(TCliOptions& o, const std::string& value, int kind);

// The widest band --crop takes: beyond any picture, and small enough that the planning's sums
// of bands and sizes stay far inside int.
inline constexpr int kMaxCropBand = 65536;
// "T,B,L,R": four even whole numbers from 0 to kMaxCropBand.
std::optional<TCropBands> ParseCropBands(const std::string& text);

}  // namespace marten
