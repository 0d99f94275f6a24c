// The command line of marten-convert: what the user asked for, read and checked for form. Checks
// that need the profile catalogue (which codecs a profile offers) come later, in the overrides.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/CodecLogger.h"

namespace marten {

enum TCliMode { cmConvert, cmHelp, cmVersion, cmListProfiles, cmShowProfile, cmInfo };

// Per-run values of the profile parameters the settings dialog offers, as the user typed them
// ("as-source" already turned into the settings' "as source"). Unset ones keep the profile's.
struct TProfileOverrides {
  std::optional<std::string> Size;          // "WxH" or "as source"
  std::optional<std::string> VideoBitRate;  // kbit/s or "as source"
  std::optional<std::string> FrameRate;     // frames/s or "as source"
  std::optional<std::string> VideoCodec;    // display name or engine name
  std::optional<std::string> AudioCodec;
  std::optional<std::string> SampleRate;    // Hz or "as source"
  std::optional<std::string> Channels;      // "1", "2" or "as source"
  std::optional<std::string> AudioBitRate;  // kbit/s or "as source"
  std::optional<int> VolumePercent;
  std::optional<std::string> Fit;  // "full", "lbox", "pan", "center"

  bool Any() const {
    return Size || VideoBitRate || FrameRate || VideoCodec || AudioCodec || SampleRate ||
           Channels || AudioBitRate || VolumePercent || Fit;
  }
};

struct TTrimRange {
  int64_t StartUs = 0;
  int64_t EndUs = -1;  // -1: to the end
};

// Source pixels, even, as the crop window keeps them.
struct TCropBands {
  int Top = 0, Bottom = 0, Left = 0, Right = 0;
};

struct TCliOptions {
  TCliMode Mode = cmConvert;
  std::vector<std::string> Files;
  std::string ConfigDir;
  std::string Profile;  // code or display name; empty: the settings' "FormatCode"
  std::string OutputDir;
  std::string OutputFile;  // -o: one input only
  bool Overwrite = false;  // -o may replace an existing file
  bool Raw = false;
  std::string InputOptions;
  std::string OutputOptions;
  TProfileOverrides Overrides;
  bool Save = false;
  std::optional<TTrimRange> Trim;
  std::optional<TCropBands> Crop;
  int Jobs = 1;
  bool Json = false;
  bool Quiet = false;
  TLogLevel LogLevel = llError;
};

struct TParsedCommandLine {
  TCliOptions Options;
  std::string Error;  // not empty: bad usage
};

// args without the program name.
TParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

std::string UsageText();

// "H:MM:SS[.fff]", "M:SS", or seconds ("83", "83.5"); microseconds, none when malformed.
std::optional<int64_t> ParseTimeUs(const std::string& text);
// "START", "START-" or "START-END" with END after START.
std::optional<TTrimRange> ParseTrimRange(const std::string& text);
// "T,B,L,R": four even whole numbers of 0 or more.
std::optional<TCropBands> ParseCropBands(const std::string& text);

}  // namespace marten
