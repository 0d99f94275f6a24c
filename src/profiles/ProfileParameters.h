// The parameters of a profile that the settings dialog offers, and its rules: the catalogue's
// choice lists, what the dialog shows for a profile, which typed values it takes, and the
// settings keys its Ok writes (display names translated by the encoder, channel, volume and
// zoom tables; GSM forcing 8 kHz mono). marten-convert applies the same rules to its per-run
// parameters. Refusals are data; each front end words them itself.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "profiles/GlobalObject.h"
#include "profiles/IniFile.h"

namespace marten {

// The nine boxes with a catalogue list, in the order their "i" keys are written.
enum TProfileParameter {
  ppVideoSize,
  ppVideoBitRate,
  ppFrameRate,
  ppVideoEncoder,
  ppSampleRate,
  ppAudioBitRate,
  ppChannel,
  ppVolume,
  ppAudioEncoder,
};
inline constexpr int kProfileParameterCount = 9;

// "VideoSize", ...: the catalogue's list key, "i" + name its position key in the settings.
const char* ParameterName(TProfileParameter parameter);
// The four boxes that take typed values (frame size, both bit rates, sample rate).
bool IsTypedParameter(TProfileParameter parameter);

struct TSettingChange {
  std::string Key;
  std::string Value;
  bool operator==(const TSettingChange&) const = default;
};

// The catalogue's choice list of a parameter; none when the catalogue has none for the profile.
std::optional<std::vector<std::string>> ParameterChoices(const TIniFile& catalogue,
                                                         const std::string& section,
                                                         TProfileParameter parameter);

// Settings a sound encoder forces besides its own key: GSM exists only as 8 kHz mono.
std::vector<TSettingChange> ForcedBySoundEncoder(const std::string& engineName);

// Per-run values of the profile's parameters, as a user gives them ("as source" where the
// source's own value is wanted). Unset ones keep the profile's.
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

enum TParameterRefusalKind {
  rkNone,
  rkNoVideo,         // picture parameters for a profile without video
  rkNoSound,         // sound parameters for a profile without sound
  rkNoAudioBitRate,  // an audio bit rate for a profile that offers none
  rkNotOffered,      // a value that is none of the parameter's entries
};

struct TParameterRefusal {
  TParameterRefusalKind Kind = rkNone;
  TProfileParameter Parameter = ppVideoSize;  // rkNotOffered: which one
  std::string Value;                          // rkNotOffered: the value asked for
  std::vector<std::string> Offered;           // rkNotOffered: the profile's entries
  explicit operator bool() const { return Kind != rkNone; }
};

struct TOverrideResult {
  std::vector<TSettingChange> Changes;  // "para..." values and the dialog's "i..." positions
  TParameterRefusal Refusal;            // the first value the profile does not offer
};

// The changes to the profile's section, each value with its list position as the dialog
// stores them (-1 for a typed value that is no list entry). Pick-only parameters must name an
// entry (numbers compared by value; encoders by display or engine name).
TOverrideResult OverrideSettings(const TIniFile& catalogue, const std::string& section,
                                 const TProfileOverrides& overrides);

// Writes the changes into the section in one replace of the file; a section the file lacks is
// first filled from the delivered defaults, so that the other parameters stay the profile's own.
// False when the file cannot be written.
bool WriteProfileSettings(TIniFile& settings, const TIniFile& delivered, const std::string& section,
                          const std::vector<TSettingChange>& changes);
// The values WriteProfileSettings writes, for a caller that writes more keys in the same replace.
std::vector<TIniValue> ProfileSettingsValues(const TIniFile& settings, const TIniFile& delivered,
                                             const std::string& section,
                                             const std::vector<TSettingChange>& changes);

// ---- The settings dialog's rules ----

// One box of the dialog as it is shown.
struct TParameterBox {
  std::optional<std::vector<std::string>> Entries;  // none: the catalogue has no list
  bool Enabled = false;
  int Selected = -1;  // entry position; -1 none
  std::string Text;   // with Selected -1: a typed value shown instead of an entry
};

struct TSettingsDialogState {
  std::array<TParameterBox, kProfileParameterCount> Boxes;
  bool ZoomEnabled = false;
  int ZoomItem = -1;  // 0 "Full screen", 1 "Letterbox", 2 "Pan and Scan"; -1 none
};

enum TDialogLoad {
  dlShow,           // the dialog is shown: stored typed values come back
  dlProfilePicked,  // a profile picked in the dialog's chooser: stored -1 selects nothing
};

// The boxes for a profile: the catalogue's lists, the stored positions of `settings` (the file
// the profile's parameters are read from, see ProfileSettings), and the enabled states (video
// boxes with a video encoder list, sound boxes with a sound encoder list, the audio bit rate
// only with its own list).
TSettingsDialogState LoadSettingsDialog(const TIniFile& catalogue, const TIniFile& settings,
                                        int code, TDialogLoad how);

// "Default": the catalogue's own positions ("i" keys, default 0); zoom goes to "Full screen".
std::array<int, kProfileParameterCount> DefaultPositions(const TIniFile& catalogue, int code);

// The "paraZoom" word of the zoom box's item and back; -1 for words the box has no item for.
int ZoomItemOf(const std::string& word);

// What the dialog holds when Ok is pressed.
struct TDialogChoice {
  int Position = -1;  // selected entry; -1 for a typed value that is no entry
  std::string Text;   // the box's text: the entry, or what was typed
};
struct TSettingsDialogChoices {
  std::string FormatName;
  std::array<TDialogChoice, kProfileParameterCount> Boxes;
  int ZoomItem = -1;
};

// The keys Ok writes into the profile's section, in the dialog's order: "Description", the
// positions, the typed texts, then the translated zoom, encoders, channels and volume. Entries
// the tables do not know write nothing; "h264" also copies the catalogue's H.264 extras.
std::vector<TSettingChange> SettingsDialogChanges(const TIniFile& catalogue, int code,
                                                  const TSettingsDialogChoices& choices);

// Checks of a typed value as the box is left.
enum TValueCheck {
  vcValid,
  vcCorrected,  // the frame size was made even; Corrected holds it
  vcInvalid,
};
struct TFrameSizeCheck {
  TValueCheck Result = vcInvalid;
  bool AsSource = false;
  int Width = 0;  // the size, corrected with vcCorrected; 0 for "as source" and invalid text
  int Height = 0;
  std::string Corrected;  // vcCorrected: "WxH"
};
// "as source" (any case) passes; else W "x" H split at the last "x", both whole numbers; odd or
// zero values are corrected to even(value), 2 where that gives 0.
TFrameSizeCheck CheckFrameSize(const std::string& text);
// The numbers a typed box takes: bit rates whose bit/s still fit the engine's 32-bit fields,
// sample rates that sound encoders offer. A value outside would not be refused by the engine but
// quietly replaced (by the profile's rate, or an encoder's nearest one).
struct TTypedRange {
  double Min = 0;
  double Max = 0;
  bool Fractional = false;  // decimal numbers too, not only whole ones
};
inline constexpr TTypedRange kVideoBitRateRange{1, 2147483, false};  // kbit/s
inline constexpr TTypedRange kAudioBitRateRange{1, 2147483, true};   // kbit/s
inline constexpr TTypedRange kSampleRateRange{8000, 192000, false};  // Hz
// "1 to 2147483", as a refusal names the range.
std::string RangeText(const TTypedRange& range);

// A whole number in its range, or exactly "as source".
bool ValidVideoBitRate(const std::string& text);
bool ValidSampleRate(const std::string& text);
// A whole or decimal number in its range, or exactly "as source".
bool ValidAudioBitRate(const std::string& text);
// The check of a typed box's value as it is left (the frame size: not vcInvalid).
bool ValidTypedValue(TProfileParameter parameter, const std::string& text);

// The entry a box falls back to after a failed check: the second one, or the only one; -1 for
// a box without entries.
int FallbackPosition(int entryCount);

// Typing filters. The frame size box takes digits and backspace, and one "x"; an empty box
// takes any key.
bool FrameSizeKeyAccepted(const std::string& text, char key);
// The number boxes take digits and backspace only.
bool NumberKeyAccepted(char key);

}  // namespace marten
