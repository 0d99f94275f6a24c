/*
 * Checks the fixed profile catalogue and the chooser list built from it. Lookups go both ways,
 * code to name and name to code, where a code is the group index times 100 plus the profile's
 * place in its group, so 2717 is place 17 of group 27. The chooser model reads the [lstformat]
 * section, where "0" marks an expanded group, and the FormatName setting. It lists group headers
 * with the profiles of expanded groups under them. ToggleGroup edits that list in place, and
 * SaveGroupStates writes the states back for the next Fill.
 */
#include <gtest/gtest.h>

#include "ProfileTestSupport.h"
#include "profiles/ProfileCatalogue.h"

namespace marten {
namespace {

using test::TProfileFiles;

TEST(ProfileCatalogueTest, GroupsAndNames) {
  const auto& groups = ProfileGroups();
  ASSERT_EQ(groups.size(), size_t{kProfileGroupCount});
  size_t total = 0;
  // The group sizes must add up to the length of the flat code list, so the grouped and flat views
  // hold the same number of profiles.
  for (const auto& g : groups) total += g.Profiles.size();
  EXPECT_EQ(total, size_t{kProfileCount});
  EXPECT_EQ(ProfileCodes().size(), size_t{kProfileCount});

  struct {
    int Code;
    const char* Name;
  } samples[] = {
      {0, "iPod Video MPEG-4 (*.mp4)"},
      {2, "iPod MPEG-4 Excellent (320 x 240)(*.mp4)"},
      {201, "Apple TV (640 x 480) MPEG-4 Normal (*.mp4)"},
      {904, "Creative Zen Vison Video (*.avi)"},
      {1300, "Nitendeo Wii AVI Video (*.avi)"},
      {1400, "Mobile Phone 3GP h263 Video(*.3gp)"},
      {2200, "DVD - NTSC MPEG-2 Moive (*.mpg)"},
      {2608, "DV - NTSC -Digital Video Format (*.dv)"},
      {2701, "AAC Advenced Audio Codec (*.aac)"},
      {2717, "MMF - Yamaha SMAF audio (*.mmf)"},
  };
  for (const auto& s : samples) {
    EXPECT_EQ(ProfileName(s.Code), s.Name);
    EXPECT_EQ(ProfileCode(s.Name), s.Code);
  }
  EXPECT_EQ(groups[12].Name, std::string("Microsoft xbox 360"));
  EXPECT_EQ(groups[26].Name, std::string("General Video formates"));
  EXPECT_EQ(groups[27].Profiles.size(), 18u);
  // Each bad code misses in its own way: -1 is negative, 9 is past group 0's nine profiles, 2718
  // is one past group 27's last place 17, 2800 names a group 28 that does not exist, and 5100 is
  // far beyond.
  for (int bad : {-1, 9, 2718, 2800, 5100}) EXPECT_EQ(ProfileName(bad), "") << bad;
  EXPECT_EQ(ProfileCode(kDefaultFormatName), -1);  // the default name is no catalogue entry
  EXPECT_EQ(ProfileCode("iPod Video MPEG-4 (*.mp4) "), -1);  // whole strings only
  // The section name is "formatInfo" followed by the decimal code with no padding.
  EXPECT_EQ(FormatSection(201), "formatInfo201");
  EXPECT_EQ(FormatSection(1), "formatInfo1");
}

// Filling every cell with "stale" first shows that FillProfileNames empties cells that hold no
// profile instead of leaving old text in them.
TEST(ProfileCatalogueTest, ProfileTableIsClearedAndRefilled) {
  TProfileNames names;
  for (auto& row : names) row.fill("stale");
  FillProfileNames(names);
  EXPECT_EQ(names[0][0], "iPod Video MPEG-4 (*.mp4)");
  EXPECT_EQ(names[27][17], "MMF - Yamaha SMAF audio (*.mmf)");
  EXPECT_EQ(names[0][9], "");
  EXPECT_EQ(names[28][0], "");
  EXPECT_EQ(names[50][50], "");
}

TEST(ProfileCatalogueTest, FirstStartShowsOnlyTheGroupHeaders) {
  TProfileFiles files;
  TProfileChooserModel model;
  model.Fill(TIniFile(files.Global.SettingsFile()));
  ASSERT_EQ(model.Lines().size(), 28u);
  for (int g = 0; g < 28; ++g) {
    const auto& line = model.Lines()[g];
    EXPECT_EQ(line.Text, ProfileGroups()[g].Name);
    EXPECT_TRUE(line.Info.IsGroup);
    EXPECT_FALSE(line.Info.IsProfile);
    EXPECT_TRUE(line.Info.Collapsed);
    EXPECT_EQ(line.Info.Code, g);
    EXPECT_EQ(line.Info.GroupName, line.Text);
  }
  EXPECT_EQ(model.EditText(), kDefaultFormatName);
  EXPECT_EQ(model.SelectedIndex(), -1);
}

TEST(ProfileCatalogueTest, ExpandedGroupsListTheirProfilesAndTheChosenOneIsSelected) {
  TProfileFiles files;
  // "27=0" and "1=0" expand groups 27 and 1, and the FormatName value carries blanks at both ends.
  files.WriteSettings(
      "[lstformat]\n27=0\n1=0\n[settings]\nFormatName=  Amr Audio Codec (*.amr) \n");
  TProfileChooserModel model;
  model.Fill(TIniFile(files.Global.SettingsFile()));
  ASSERT_EQ(model.Lines().size(), 28u + 18u + 5u);
  EXPECT_EQ(model.Lines()[1].Text, "Apple iPhone");
  EXPECT_EQ(model.Lines()[2].Info.Code, 100);
  EXPECT_EQ(model.Lines()[6].Info.Code, 104);
  // The header is looked up because the five lines of group 1 push it down from 27.
  const int header27 = model.IndexOfText("General Audio formates");
  ASSERT_GE(header27, 0);
  EXPECT_FALSE(model.Lines()[header27].Info.Collapsed);
  for (int s = 0; s < 18; ++s) {
    const auto& line = model.Lines()[header27 + 1 + s];
    EXPECT_TRUE(line.Info.IsProfile);
    EXPECT_FALSE(line.Info.IsGroup);
    EXPECT_FALSE(line.Info.Collapsed);
    EXPECT_EQ(line.Info.Code, 2700 + s);
    EXPECT_EQ(line.Text, ProfileName(2700 + s));
  }
  EXPECT_EQ(model.EditText(), "Amr Audio Codec (*.amr)");  // INI values lose outer blanks
  // The selected name has code 2707, place 7 in group 27, so it sits 8 lines below the header.
  EXPECT_EQ(model.SelectedIndex(), header27 + 1 + 7);
  EXPECT_EQ(model.IndexOfText("  Amr Audio Codec (*.amr) "), header27 + 1 + 7);
}

// The group holding this name stays collapsed, so the name still goes into the edit box but there
// is no line to select.
TEST(ProfileCatalogueTest, NameOfACollapsedGroupIsShownButNotSelected) {
  TProfileFiles files;
  files.WriteSettings("[settings]\nFormatName=MPEG-4 Video (*.mp4)\n");
  TProfileChooserModel model;
  model.Fill(TIniFile(files.Global.SettingsFile()));
  EXPECT_EQ(model.EditText(), "MPEG-4 Video (*.mp4)");
  EXPECT_EQ(model.SelectedIndex(), -1);
}

TEST(ProfileCatalogueTest, TogglingAGroupInsertsAndRemovesItsLines) {
  TProfileFiles files;
  files.WriteSettings("[settings]\nFormatName=Flash SWF Format (*.swf)\n[lstformat]\n19=0\n");
  TProfileChooserModel model;
  model.Fill(TIniFile(files.Global.SettingsFile()));
  // 28 headers plus group 19's two profiles; the selected name is the second of them, at 19 + 2 =
  // 21.
  ASSERT_EQ(model.Lines().size(), 30u);
  EXPECT_EQ(model.SelectedIndex(), 21);

  EXPECT_TRUE(model.ToggleGroup(4));  // "Sony PSP", five profiles, ahead of the selection
  ASSERT_EQ(model.Lines().size(), 35u);
  for (int s = 0; s < 5; ++s) EXPECT_EQ(model.Lines()[5 + s].Info.Code, 400 + s);
  // Five lines were inserted above the selection, so it moves from 21 to 26.
  EXPECT_EQ(model.SelectedIndex(), 26);
  EXPECT_EQ(model.Lines()[26].Text, "Flash SWF Format (*.swf)");

  EXPECT_FALSE(model.ToggleGroup(5));   // a profile line
  EXPECT_FALSE(model.ToggleGroup(-1));  // no line at all
  EXPECT_FALSE(model.ToggleGroup(99));

  // Group 19's header moved from 19 to 24; collapsing it removes the selected line, so the
  // selection is dropped rather than moved.
  EXPECT_TRUE(model.ToggleGroup(24));  // collapse "Flash Video" with the selected line
  EXPECT_EQ(model.Lines().size(), 33u);
  EXPECT_EQ(model.SelectedIndex(), -1);
  EXPECT_TRUE(model.ToggleGroup(4));
  EXPECT_EQ(model.Lines().size(), 28u);
  for (const auto& line : model.Lines()) EXPECT_TRUE(line.Info.IsGroup);
}

// Expanding groups 27 and 0 and then saving shows the encoding: "0" for an expanded group, "1" for
// a collapsed one, keyed by group index.
TEST(ProfileCatalogueTest, GroupStatesSurviveAFill) {
  TProfileFiles files;
  TIniFile settings(files.Global.SettingsFile());
  TProfileChooserModel model;
  model.Fill(settings);
  model.ToggleGroup(27);
  model.ToggleGroup(0);
  SaveGroupStates(settings, model.Lines());
  EXPECT_EQ(settings.ReadString(kGroupStateSection, "0", ""), "0");
  EXPECT_EQ(settings.ReadString(kGroupStateSection, "1", ""), "1");
  EXPECT_EQ(settings.ReadString(kGroupStateSection, "27", ""), "0");
  EXPECT_FALSE(settings.ValueExists(kGroupStateSection, "900"));  // profile lines are skipped

  TProfileChooserModel again;
  again.Fill(settings);
  // The new model opens both groups again: 28 headers, group 0's 9 profiles and group 27's 18.
  EXPECT_EQ(again.Lines().size(), 28u + 9u + 18u);
}

}  // namespace
}  // namespace marten
