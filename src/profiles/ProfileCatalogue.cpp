/*
 * Holds the profile catalogue as a table built once, and derives the rest from it: a fixed
 * [group][slot] name table, codes of the form group * 100 + slot, and lookups between codes and
 * names. TProfileChooserModel turns the table into chooser lines. Fill must run first, because it
 * fills names_, which InsertProfiles reads. ToggleGroup then inserts or removes profile lines and
 * keeps the selected index on the same line. Group collapsed states go to "lstformat" under each
 * group's index, the same keys Fill reads.
 */
#include "profiles/ProfileCatalogue.h"

#include "codec/CodecUtils.h"

namespace marten {

namespace {

// Slots that a group's expansion looks at; the catalogue fills far fewer.
constexpr int kExpandSlots = 50;

}  // namespace

// A function-local static, built on the first call and never changed, so the returned reference
// and its name pointers stay valid for the whole run. A group's position here is its index in
// every code, so inserting or reordering groups renumbers the codes. That in turn renumbers their
// "formatInfo" sections and "lstformat" keys.
const std::vector<TProfileGroup>& ProfileGroups() {
  static const std::vector<TProfileGroup> groups = {
      {"Apple iPod",
       {"iPod Video MPEG-4 (*.mp4)", "iPod Video H.264 (*.mp4)",
        "iPod MPEG-4 Excellent (320 x 240)(*.mp4)", "iPod MPEG-4 Normal (320 x 240)(*.mp4)",
        "iPod MPEG-4 Mini (320 x 240)(*.mp4)", "iPod Touch MPEG-4 Excellent (*.mp4)",
        "iPod Touch MPEG-4 (480 x 320) (*.mp4)", "iPod Touch MPEG-4 (320 x 240) (*.mp4)",
        "iPod Touch MPEG-4 Wide Screen (*.mp4)"}},
      {"Apple iPhone",
       {"iPhone MPEG-4 Extra Video (*.mp4)", "iPhone MPEG-4 Wide Screen (*.mp4)",
        "iPhone MPEG-4 Movie (*.mp4)", "iPhone Movie for 480p TV Out (*.mp4)",
        "iPhone Movie for 576p TV Out (*.mp4)"}},
      {"Apple TV",
       {"Apple TV (640 x 480) MPEG-4 Excellent (*.mp4)",
        "Apple TV (640 x 480) MPEG-4 Normal (*.mp4)", "Apple TV (640 x 480) MPEG-4 Mini (*.mp4)",
        "Apple H.264 (320 x 240) (*.mp4)", "Apple H.264 480P (640 x 480) (*.mp4)",
        "Apple H.264 720p (1280 x 720) (*.mp4)"}},
      {"GPhone", {"GPhone MPEG-4 Movie (*.mp4)"}},
      {"Sony PSP",
       {"PSP MPEG-4 Excellent Quality (*.mp4)", "PSP MPEG-4 Normal Quality (*.mp4)",
        "PSP MPEG-4 Mini Size (*.mp4)", "PSP H.264/AVC Video (*.mp4)", "PSP Video (480P) (*.mp4)"}},
      {"Sony PS3",
       {"PS3 MPEG-4 Video (480P) (*.mp4)", "PS3 MPEG-4 Video (480P) Excellent (*.mp4)",
        "PS3 MPEG-4 Video (720P) (*.mp4)", "PS3 MPEG-4 Video (1080P) (*.mp4)"}},
      {"Microsoft Zune",
       {"Microsoft Zune MPEG-4 Video (*.mp4)", "Microsoft Zune MPEG-4 AVC Video (*.mp4)",
        "Microsoft Zune Windows Media Video (*.wmv)"}},
      {"Sony Walkman",
       {"Sony Walkman MPEG-4 Video (*.mp4)", "Sony Walkman AVC Video (*.mp4)",
        "Sony Walkman WMV Video (*.wmv)"}},
      {"Archos",
       {"Archos H.264 Video (*.mp4)", "Archos MPEG4 Video (*.mp4)", "Archos 105 Video (*.wmv)",
        "Archos 404/405 Video (*.avi)", "Archos 504/604 Video (*.avi)",
        "Archos 605/705/TV+ Video (*.avi)", "Archos AV500/700 Video (*.avi)"}},
      {"Creative Zen",
       {"Creative Zen H.264 Video (*.mp4)", "Creative Zen MPEG4 Video (*.mp4)",
        "Creative Zen Xvid Video (*.avi)", "Creative Zen X-Fi Video (*.avi)",
        "Creative Zen Vison Video (*.avi)", "Creative Zen Vison M Video (*.avi)",
        "Creative Zen Vison W Video (*.avi)"}},
      {"iRiver",
       {"iRiver H.264 Video (*.mp4)", "iRiver MPEG4 Video (*.mp4)", "iRiver WMV Video (*.wmv)",
        "iRiver Xvid Video (*.avi)", "iRiver E10 Video (*.avi)", "iRiver U10/Clix Video (*.avi)",
        "iRiver B20/X20/Clix 2/E100/Lplayer Video (*.avi)",
        "iRiver Spinn/D28/DICPLE D30 Video (*.avi)", "iRiver P10/P20 Video (*.avi)",
        "iRiver PMP-120/140/IMP-1000/1100 Video (*.avi)"}},
      {"Sandisk Sansa",
       {"Sandisk Sansa AVI Video (*.avi)", "Sandisk Sansa WMV Video (*.wmv)",
        "Sandisk Sansa MPEG-4 Video (*.mp4)"}},
      {"Microsoft xbox 360",
       {"Microsoft Xbox WMV Video (*.wmv)", "Microsoft Xbox AVI Video (*.avi)",
        "Microsoft Xbox MPEG-4 Video (*.mp4)"}},
      {"Nitendeo WII", {"Nitendeo Wii AVI Video (*.avi)", "Nitendeo Wii MOV Video (*.mov)"}},
      {"Mobile Phone",
       {"Mobile Phone 3GP h263 Video(*.3gp)", "Mobile Phone 3GP MPEG-4 Video(*.3gp)",
        "Mobile Phone 3GP2 h263 Video(*.3gp)", "Mobile Phone 3GP2 MPEG-4 Video(*.3gp)",
        "Mobile Phone MPEG-4 Video(*.mp4)", "Nokia N Series MPEG-4 Video(*.mp4)"}},
      {"BlackBerry", {"BlackBerry MPEG-4 Video(*.mp4)"}},
      {"Nokia", {"Nokia N Series MPEG-4 Video (*.mp4)"}},
      {"Windows Mobile",
       {"Dell Axim 51 Video (*.wmv)", "Dell Axim 51V Video (*.wmv)",
        "HP iPAQ hw6500 Series Video (*.wmv)", "HP iPAQ hx2000/rx3000/rx1900 Series Video (*.wmv)",
        "HP iPAQ hx4700 Series Video (*.wmv)", "Palm Treo Series Video (*.wmv)",
        "HTC Touch Diamond Video (*.wmv)", "General Pocket PC Video (*.wmv)"}},
      {"Quick Time Video - MOV", {"MOV - Quick Time Video (*.mov)"}},
      {"Flash Video", {"Flash Video Format (*.flv)", "Flash SWF Format (*.swf)"}},
      {"Toshiba Gigabeat", {"Toshiba Gigabeat WMV Movie (*.wmv)"}},
      {"HD Video",
       {"HD AVI Video (*.avi)", "HD Divx Video (*.avi)", "HD H.264/MPEG-4 AVC Video (*.mp4)",
        "HD MOV Video (*.mov)", "HD WMV Video (*.wmv)", "HD MPEG-4 Video (*.mp4)",
        "HD Xvid Video (*.avi)", "HD MPEG2-PS Video (*.mpg)", "HD MPEG2-TS Video (*.ts)"}},
      {"DVD Video", {"DVD - NTSC MPEG-2 Moive (*.mpg)", "DVD - PAL MPEG-2 Moive (*.mpg)"}},
      {"SVCD Video", {"SVCD - NTSC MPEG-2 Moive (*.mpg)", "SVCD - PAL MPEG-2 Moive (*.mpg)"}},
      {"VCD Video", {"VCD - NTSC MPEG-1 Moive (*.mpg)", "VCD - PAL MPEG-1 Moive (*.mpg)"}},
      {"Matroska Video - MKV", {"MKV - Matroska Video (*.mkv)"}},
      {"General Video formates",
       {"MPEG-1 Video (*.mpg)", "MPEG-2 Video (*.mpg)", "MPEG-4 Video (*.mp4)",
        "H.264/MPEG-4 AVC Video (*.mp4)", "AVI Video (*.avi)", "WMV Video (*.wmv)",
        "Divx Video (*.avi)", "Xvid Video (*.avi)", "DV - NTSC -Digital Video Format (*.dv)",
        "DV - PAL -Digital Video Format (*.dv)", "Asf Video (*.asf)"}},
      {"General Audio formates",
       {"MP3 MPEG Layer-3 Audio (*.mp3)", "AAC Advenced Audio Codec (*.aac)",
        "AAC for iPod/iPhone/iPad/iTuns (*.m4a)", "WMA - Windows Meida Audio (*.wma)",
        "WAV - Waveform Audio (*.wav)", "OGG Vorbis Audio Codec (*.ogg)",
        "AC-3 Audio Codec (*.ac3)", "Amr Audio Codec (*.amr)",
        "ALAC - Apple Lossless Audio (*.m4a)", "Asf - audio only (*.asf)",
        "Aiff - Audio IFF (*.aiff)", "Au - SUN AU format (*.au)",
        "Voc - Creative Voice file format (*.voc)", "FLAC - audio (*.flac)",
        "FLV - audio only (*.flv)", "AVI - audio only (*.avi)", "MKA Matroska Audio (*.mka)",
        "MMF - Yamaha SMAF audio (*.mmf)"}},
  };
  return groups;
}

// Clearing every entry first makes slots beyond a group's profiles read empty, which is how
// InsertProfiles recognises a free slot. The catalogue must fit the table: a group index or slot
// of 51 or more would index past the arrays.
void FillProfileNames(TProfileNames& names) {
  for (auto& row : names) row.fill(std::string());
  const auto& groups = ProfileGroups();
  for (size_t g = 0; g < groups.size(); ++g) {
    for (size_t s = 0; s < groups[g].Profiles.size(); ++s) names[g][s] = groups[g].Profiles[s];
  }
}

// Walks groups and slots in order, so the codes ascend; e.g. group 1 slot 4 gives 104.
std::vector<int> ProfileCodes() {
  std::vector<int> codes;
  const auto& groups = ProfileGroups();
  for (size_t g = 0; g < groups.size(); ++g) {
    for (size_t s = 0; s < groups[g].Profiles.size(); ++s) {
      codes.push_back(static_cast<int>(g * 100 + s));
    }
  }
  return codes;
}

// Splits the code into group = code / 100 and slot = code % 100; e.g. 2203 gives group 22, slot 3.
// Negative codes are turned away before the division, and an unknown group or slot gives an empty
// string.
std::string ProfileName(int code) {
  const auto& groups = ProfileGroups();
  if (code < 0) return "";
  const size_t group = code / 100;
  const size_t slot = code % 100;
  if (group >= groups.size() || slot >= groups[group].Profiles.size()) return "";
  return groups[group].Profiles[slot];
}

// The first code in catalogue order whose name matches byte for byte wins, with no trimming.
int ProfileCode(const std::string& name) {
  for (int code : ProfileCodes()) {
    if (ProfileName(code) == name) return code;
  }
  return -1;
}

// E.g. code 104 gives "formatInfo104", the section the ProfileParameters functions read and write
// for that profile.
std::string FormatSection(int code) {
  return "formatInfo" + std::to_string(code);
}

// Rebuilds from scratch, so calling it again reloads everything. An absent "lstformat" key reads
// as collapsed. An expanded group's profiles go right after its header, which is the last line at
// that moment.
void TProfileChooserModel::Fill(const TIniFile& settings) {
  FillProfileNames(names_);
  lines_.clear();
  const auto& groups = ProfileGroups();
  for (size_t g = 0; g < groups.size(); ++g) {
    TChooserLine header;
    header.Text = groups[g].Name;
    header.Info.IsGroup = true;
    header.Info.GroupName = groups[g].Name;
    header.Info.Code = static_cast<int32_t>(g);
    header.Info.Collapsed = settings.ReadBool(kGroupStateSection, std::to_string(g), true);
    lines_.push_back(header);
    if (!header.Info.Collapsed) InsertProfiles(static_cast<int>(lines_.size()) - 1, g);
  }
  // The text is searched among the lines present now, headers included, so a profile inside a
  // collapsed group is not found and selected_ becomes -1.
  editText_ = settings.ReadString(kSettingsSection, "FormatName", kDefaultFormatName);
  selected_ = IndexOfText(editText_);
}

// Only the wanted text is trimmed; line texts are compared exactly, and the first match wins.
int TProfileChooserModel::IndexOfText(const std::string& text) const {
  const std::string wanted = Trim(text);
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].Text == wanted) return static_cast<int>(i);
  }
  return -1;
}

// Looks at the first kExpandSlots slots of the group and skips empty ones, so free slots add no
// line while each line's code keeps its real slot.
int TProfileChooserModel::InsertProfiles(int headerIndex, int group) {
  auto at = lines_.begin() + headerIndex + 1;
  int inserted = 0;
  for (int slot = 0; slot < kExpandSlots; ++slot) {
    const std::string& name = names_[group][slot];
    if (name.empty()) continue;
    TChooserLine line;
    line.Text = name;
    line.Info.IsProfile = true;
    line.Info.Code = group * 100 + slot;
    // insert invalidates iterators, so the position is taken from its result; stepping one past
    // the new line keeps the profiles in slot order.
    at = lines_.insert(at, line) + 1;
    ++inserted;
  }
  return inserted;
}

bool TProfileChooserModel::ToggleGroup(int lineIndex) {
  if (lineIndex < 0 || lineIndex >= static_cast<int>(lines_.size())) return false;
  TItemInfo& header = lines_[lineIndex].Info;
  if (!header.IsGroup) return false;
  const int group = header.Code;
  if (header.Collapsed) {
    header.Collapsed = false;
    const int inserted = InsertProfiles(lineIndex, group);
    // Lines after the header shift down by the inserted count; e.g. with the header at 3 and four
    // profiles inserted, a selection at 7 moves to 11, while one at or before the header stays.
    if (selected_ > lineIndex) selected_ += inserted;
  } else {
    header.Collapsed = true;
    auto first = lines_.begin() + lineIndex + 1;
    auto last = first;
    while (last != lines_.end() && last->Info.IsProfile) ++last;
    const int removed = static_cast<int>(last - first);
    lines_.erase(first, last);
    // A selection inside the removed run has no line left and becomes -1, and one after it moves
    // up; e.g. header 3 with 4 removed: 4 to 7 give -1 and 9 becomes 5.
    if (selected_ > lineIndex && selected_ <= lineIndex + removed) {
      selected_ = -1;
    } else if (selected_ > lineIndex + removed) {
      selected_ -= removed;
    }
  }
  return true;
}

// One value per header, keyed by its group index as Fill reads it: "1" for collapsed, "0" for
// expanded.
std::vector<TIniValue> GroupStateValues(const std::vector<TChooserLine>& lines) {
  std::vector<TIniValue> states;
  for (const auto& line : lines) {
    if (line.Info.IsGroup) {
      states.push_back(
          {kGroupStateSection, std::to_string(line.Info.Code), line.Info.Collapsed ? "1" : "0"});
    }
  }
  return states;
}

void SaveGroupStates(TIniFile& settings, const std::vector<TChooserLine>& lines) {
  // One replace of the file for all groups.
  settings.WriteValues(GroupStateValues(lines));
}

}  // namespace marten
