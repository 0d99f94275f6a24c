// The profiles the program carries: 28 device groups with their profile names, the profile
// codes (group * 100 + slot) that name the profiles' INI sections, and the line model of the
// profile chooser with the groups' collapsed states kept in the settings file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "profiles/IniFile.h"

namespace marten {

struct TProfileGroup {
  const char* Name;
  std::vector<const char*> Profiles;  // by slot
};

// The catalogue in group order.
const std::vector<TProfileGroup>& ProfileGroups();
constexpr int kProfileGroupCount = 28;
constexpr int kProfileCount = 133;

constexpr int kProfileTableSize = 51;
// [group][slot]; an empty entry marks a free slot.
using TProfileNames = std::array<std::array<std::string, kProfileTableSize>, kProfileTableSize>;

// Clears every entry and stores the catalogue's names.
void FillProfileNames(TProfileNames& names);

// All profile codes in catalogue order.
std::vector<int> ProfileCodes();
// The display name of a code, empty when no profile has it.
std::string ProfileName(int code);
// The code of a display name (compared as whole strings), -1 when there is none.
int ProfileCode(const std::string& name);

// "formatInfo" + the code in decimal.
std::string FormatSection(int code);

inline const char* const kSettingsSection = "settings";
inline const char* const kGroupStateSection = "lstformat";
inline const char* const kSettingsFileName = "martenridadidudavodi.ini";
inline const char* const kFormatFileName = "martenvideoformat.ini";
// "FormatName" when the key is absent; deliberately no catalogue entry.
inline const char* const kDefaultFormatName = "Apple iPod Video MPEG-4 Movie (*.mp4)";

// The object behind one line of a profile chooser.
struct TItemInfo {
  bool IsProfile = false;
  bool IsGroup = false;
  std::string GroupName;
  bool Collapsed = false;
  int32_t Code = 0;  // group: the group index; profile: group * 100 + slot
};

struct TChooserLine {
  std::string Text;
  TItemInfo Info;
};

// What a chooser list shows, without the drawing: the lines in order, the profile table they
// were made from, the text of the profile box and the selected line.
class TProfileChooserModel {
 public:
  // Rebuilds the table and the lines: every group header, and the profiles of the groups that
  // "lstformat" marks as expanded (absent keys mean collapsed). Then shows "FormatName" and
  // selects the line with that text, blanks trimmed (none when there is no such line).
  void Fill(const TIniFile& settings);

  const std::vector<TChooserLine>& Lines() const { return lines_; }
  const TProfileNames& Names() const { return names_; }
  const std::string& EditText() const { return editText_; }
  int SelectedIndex() const { return selected_; }
  void SetSelectedIndex(int index) { selected_ = index; }

  // The line whose text equals `text` with blanks trimmed, -1 when none.
  int IndexOfText(const std::string& text) const;

  // A collapsed group gets its profile lines right after its header, an expanded one loses
  // them. False (and nothing changes) when the line is no group header.
  bool ToggleGroup(int lineIndex);

 private:
  int InsertProfiles(int headerIndex, int group);  // gives the number of lines added

  TProfileNames names_;
  std::vector<TChooserLine> lines_;
  std::string editText_;
  int selected_ = -1;
};

// Writes every group header's collapsed state to "lstformat"; profile lines are skipped.
void SaveGroupStates(TIniFile& settings, const std::vector<TChooserLine>& lines);
// The values SaveGroupStates writes, for a caller that writes more keys in the same replace.
std::vector<TIniValue> GroupStateValues(const std::vector<TChooserLine>& lines);

}  // namespace marten
