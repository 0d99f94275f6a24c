// Per-run profile parameters: checked against what the catalogue offers for the profile (the
// settings dialog's rules), turned into the settings keys the option builder reads, and written
// into a private copy of the settings file, or into the user's file on request.
#pragma once

#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "profiles/GlobalObject.h"
#include "profiles/IniFile.h"

namespace marten {

struct TSettingChange {
  std::string Key;
  std::string Value;
  bool operator==(const TSettingChange&) const = default;
};

struct TOverrideResult {
  std::vector<TSettingChange> Changes;  // "para..." values and the dialog's "i..." positions
  std::string Error;                    // not empty: a value the profile does not offer
};

// The changes to the profile's section; each value comes with its list position, as the dialog
// stores them (-1 for a typed value that is no list entry).
TOverrideResult OverrideSettings(const TIniFile& catalogue, const std::string& section,
                                 const TProfileOverrides& overrides);

// Writes the changes into the section; a section the file lacks is first filled from the
// delivered defaults, so that the other parameters stay the profile's own. False when the file
// cannot be written.
bool WriteProfileSettings(TIniFile& settings, const TIniFile& delivered, const std::string& section,
                          const std::vector<TSettingChange>& changes);

// The settings one run works with: a copy of the user's settings file in a private temporary
// folder, removed again at the end, so per-run choices never reach the user's file.
class TRunSettings {
 public:
  TRunSettings() = default;
  ~TRunSettings();
  TRunSettings(const TRunSettings&) = delete;
  TRunSettings& operator=(const TRunSettings&) = delete;

  // False with error when the copy cannot be made.
  bool Open(const TGlobalObject& user, std::string& error);
  // Points at the copy; the catalogue and the delivered defaults are the user's.
  const TGlobalObject& Global() const { return global_; }
  TIniFile Settings() const { return TIniFile(global_.SettingsFile()); }

 private:
  std::string folder_;
  TGlobalObject global_;
};

}  // namespace marten
