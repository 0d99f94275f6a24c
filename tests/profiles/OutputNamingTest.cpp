#include <gtest/gtest.h>

#include <filesystem>

#include "ProfileTestSupport.h"
#include "profiles/IniFile.h"
#include "profiles/OutputNaming.h"
#include "profiles/ProfileCatalogue.h"

namespace marten {
namespace {

using test::TEnvGuard;
using test::TProfileFiles;
using test::WriteFile;

class OutputNamingTest : public ::testing::Test {
 protected:
  OutputNamingTest()
      : home_("HOME", files_.Dir.File("home")),
        xdg_("XDG_CONFIG_HOME", files_.Dir.File("home/.config")) {}

  std::string Make(const std::string& source, const std::string& suffix) {
    return MakeOutputPath(files_.Global, messages_, source, suffix);
  }
  void SetOutputFolder(const std::string& folder) {
    files_.WriteSettings("[settings]\nOutPutDir=" + folder + "\n");
  }

  TProfileFiles files_;
  TEnvGuard home_;
  TEnvGuard xdg_;
  test::TScriptedMessages messages_;
};

TEST_F(OutputNamingTest, NamesAreNumberedPastExistingFiles) {
  const std::string out = files_.Dir.File("out");
  SetOutputFolder(out);
  EXPECT_EQ(Make("/src/clip.avi", ".mp4"), out + "/clip_(new).mp4");
  WriteFile(out + "/clip_(new).mp4", "x");
  EXPECT_EQ(Make("/src/clip.avi", ".mp4"), out + "/clip_(new_1).mp4");
  WriteFile(out + "/clip_(new_1).mp4", "x");
  EXPECT_EQ(Make("/src/clip.avi", ".mp4"), out + "/clip_(new_2).mp4");
  // Another suffix is another name.
  EXPECT_EQ(Make("/src/clip.avi", "_ipod.mp4"), out + "/clip_(new)_ipod.mp4");
  // A dangling link is a taken name too.
  std::filesystem::create_symlink(out + "/nowhere", out + "/clip_(new_2).mp4");
  EXPECT_EQ(Make("/src/clip.avi", ".mp4"), out + "/clip_(new_3).mp4");
  EXPECT_TRUE(messages_.Shown.empty());
}

TEST_F(OutputNamingTest, BaseNames) {
  struct {
    const char* Source;
    const char* Base;
  } cases[] = {{"/a/my.clip.avi", "my.clip"}, {"/a/noext", "noext"}, {"clip.mov", "clip"},
               {"/a.b/clip", "clip"},         {"/a/.hidden", ""},    {"/a/x.", "x"}};
  for (const auto& c : cases) EXPECT_EQ(BaseNameWithoutExtension(c.Source), c.Base) << c.Source;

  const std::string out = files_.Dir.File("out");
  SetOutputFolder(out);
  EXPECT_EQ(Make("/src/my.clip.avi", ".mp4"), out + "/my.clip_(new).mp4");
}

TEST_F(OutputNamingTest, FolderSeparatorIsAddedOnlyWhenMissing) {
  const std::string out = files_.Dir.File("out");
  SetOutputFolder(out + "/");
  EXPECT_EQ(Make("/src/clip.avi", ".mp4"), out + "/clip_(new).mp4");
}

TEST_F(OutputNamingTest, MissingFolderIsCreatedWithItsParents) {
  const std::string out = files_.Dir.File("a/b/c");
  SetOutputFolder(out);
  EXPECT_EQ(Make("/src/clip.avi", ".mp4"), out + "/clip_(new).mp4");
  EXPECT_TRUE(std::filesystem::is_directory(out));
  EXPECT_TRUE(messages_.Shown.empty());
  EXPECT_FALSE(std::filesystem::exists(out + "/clip_(new).mp4"));  // only named, not made
}

TEST_F(OutputNamingTest, UncreatableFolderFallsBackToTheDefault) {
  WriteFile(files_.Dir.File("plain"), "a file, not a folder");
  const std::string bad = files_.Dir.File("plain/sub");
  SetOutputFolder(bad);
  const std::string fallback = files_.Dir.File("home/Videos/ridadidudavodi");
  EXPECT_EQ(Make("/src/clip.avi", ".mp4"), fallback + "/clip_(new).mp4");
  ASSERT_EQ(messages_.Shown.size(), 1u);
  EXPECT_EQ(messages_.Shown[0].Title, "Warning");
  EXPECT_EQ(messages_.Shown[0].Buttons, mbOk);
  EXPECT_EQ(messages_.Shown[0].Text, "Cannot create output directory:" + bad +
                                         ".It will create default directory " + fallback + "!");
  EXPECT_TRUE(std::filesystem::is_directory(fallback));
  EXPECT_EQ(TIniFile(files_.Global.SettingsFile()).ReadString(kSettingsSection, "OutPutDir", ""),
            fallback);
}

TEST_F(OutputNamingTest, AbsentSettingUsesTheDefaultFolderSilently) {
  const std::string fallback = files_.Dir.File("home/Videos/ridadidudavodi");
  EXPECT_EQ(Make("/src/clip.avi", ".wmv"), fallback + "/clip_(new).wmv");
  EXPECT_TRUE(messages_.Shown.empty());
}

}  // namespace
}  // namespace marten
