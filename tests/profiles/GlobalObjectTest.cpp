#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "ProfileTestSupport.h"
#include "profiles/GlobalObject.h"
#include "profiles/IniFile.h"
#include "profiles/ProfileCatalogue.h"
#include "support/TestMedia.h"

namespace marten {
namespace {

using test::FileExists;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

using test::TEnvGuard;

TEST(GlobalObjectTest, SettersIgnoreShortPathsAndEmptyTexts) {
  TGlobalObject g;
  EXPECT_EQ(g.VersionText(), " ver 3.30 ");
  g.SetSettingsFile("/a/settings.ini");
  g.SetSettingsFile("/ab");  // 3 characters: ignored
  EXPECT_EQ(g.SettingsFile(), "/a/settings.ini");
  g.SetFormatFile("abcd");
  EXPECT_EQ(g.FormatFile(), "abcd");
  g.SetProductTitle("Marten Video Converter");
  g.SetProductTitle("");
  EXPECT_EQ(g.ProductTitle(), "Marten Video Converter");
  g.SetVersionText("");
  g.SetHelpUrl("");
  g.SetHomeUrl("x");
  EXPECT_EQ(g.VersionText(), " ver 3.30 ");
  EXPECT_EQ(g.HelpUrl(), "");
  EXPECT_EQ(g.HomeUrl(), "x");
}

TEST(GlobalObjectTest, SpecialFoldersEndInASeparator) {
  TempDir dir;
  TEnvGuard config("MARTEN_CONFIG_DIR", dir.Path());
  TEnvGuard home("HOME", dir.File("home"));
  TEnvGuard xdg("XDG_CONFIG_HOME", dir.File("xdg"));
  EXPECT_EQ(TGlobalObject::SpecialFolder(35), dir.Path() + "/");
  EXPECT_EQ(TGlobalObject::SpecialFolder(40), dir.File("home") + "/");
  EXPECT_EQ(TGlobalObject::SpecialFolder(14), dir.File("home") + "/Videos/");
  EXPECT_EQ(TGlobalObject::SpecialFolder(12345), "");

  std::filesystem::create_directories(dir.File("xdg"));
  WriteFile(dir.File("xdg/user-dirs.dirs"),
            "# written by xdg-user-dirs-update\nXDG_VIDEOS_DIR=\"$HOME/Filme\"\n"
            "XDG_DOCUMENTS_DIR=\"$HOME/\"\n");
  EXPECT_EQ(TGlobalObject::SpecialFolder(14), dir.File("home") + "/Filme/");
  // A user folder set to the home folder itself is not configured.
  EXPECT_EQ(TGlobalObject::SpecialFolder(5), dir.File("home") + "/Documents/");
  EXPECT_EQ(DefaultOutputFolder(), dir.File("home") + "/Filme/ridadidudavodi");
  EXPECT_EQ(FallbackOutputFolder(), dir.File("home") + "/ridadidudavodi");
}

TEST(GlobalObjectTest, ConfigFolderFollowsTheEnvironment) {
  TEnvGuard config("MARTEN_CONFIG_DIR", std::nullopt);
  TEnvGuard home("HOME", "/home/u");
  {
    TEnvGuard xdg("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(ConfigFolder(), "/cfg/marten-video-converter");
  }
  TEnvGuard xdg("XDG_CONFIG_HOME", std::nullopt);
  EXPECT_EQ(ConfigFolder(), "/home/u/.config/marten-video-converter");
}

TEST(GlobalObjectTest, CanWriteDirectoryLeavesNothingBehind) {
  TempDir dir;
  EXPECT_TRUE(TGlobalObject::CanWriteDirectory(dir.Path()));
  EXPECT_TRUE(TGlobalObject::CanWriteDirectory(dir.Path() + "/"));
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
  EXPECT_FALSE(TGlobalObject::CanWriteDirectory(dir.File("missing")));
  EXPECT_FALSE(TGlobalObject::CanWriteDirectory(""));
}

TEST(GlobalObjectTest, RightCharsAndNames) {
  EXPECT_EQ(TGlobalObject::RightChars("abcdef", 3), "def");
  EXPECT_EQ(TGlobalObject::RightChars("ab", 5), "ab");
  EXPECT_EQ(TGlobalObject::RightChars("ab", 0), "");
  EXPECT_EQ(TGlobalObject::RightChars("x\xc3\xa9t\xc3\xa9", 2), "t\xc3\xa9");  // "xété"
  EXPECT_FALSE(TGlobalObject::LoginUserName().empty());
  const std::string version = TGlobalObject::FileVersionText();
  ASSERT_GE(version.size(), 5u);
  EXPECT_EQ(version.front(), ' ');
  EXPECT_EQ(version.back(), ' ');
  EXPECT_EQ(version.find('.'), 2u);
}

TEST(GlobalObjectTest, FirstStartCopiesTheDeliveredFilesButNeverReplacesTheUsers) {
  TempDir dir;
  TEnvGuard config("MARTEN_CONFIG_DIR", dir.File("conf/nested"));
  TEnvGuard data("MARTEN_DATA_DIR", std::string(MARTEN_SOURCE_DATA_DIR));
  TGlobalObject g;
  ASSERT_TRUE(PrepareConfigFolder(g));
  EXPECT_EQ(g.SettingsFile(), dir.File("conf/nested/martenridadidudavodi.ini"));
  EXPECT_EQ(g.FormatFile(), dir.File("conf/nested/martenvideoformat.ini"));
  EXPECT_EQ(g.DeliveredSettingsFile(),
            std::string(MARTEN_SOURCE_DATA_DIR) + "/martenridadidudavodi.ini");
  EXPECT_EQ(ReadFile(g.FormatFile()),
            ReadFile(std::string(MARTEN_SOURCE_DATA_DIR) + "/martenvideoformat.ini"));

  TIniFile settings(g.SettingsFile());
  settings.WriteString(kSettingsSection, "FormatCode", "2700");
  const std::string mine = ReadFile(g.SettingsFile());
  TGlobalObject again;
  ASSERT_TRUE(PrepareConfigFolder(again));
  EXPECT_EQ(ReadFile(again.SettingsFile()), mine);
}

// Many programs of one batch may start at once on a fresh settings folder: none may read a
// delivered file half copied. The delivered catalogue is a pipe here, so the copy can be held
// in the middle and looked at.
TEST(GlobalObjectTest, FirstStartCopyAppearsOnlyWhenWhole) {
  TempDir dir;
  TEnvGuard config("MARTEN_CONFIG_DIR", dir.File("conf"));
  TEnvGuard data("MARTEN_DATA_DIR", dir.File("data"));
  std::filesystem::create_directories(dir.File("data"));
  WriteFile(dir.File("data/martenridadidudavodi.ini"), "[settings]\nFormatCode=2602\n");
  const std::string pipe = dir.File("data/martenvideoformat.ini");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

  bool prepared = false;
  std::thread start([&] {
    TGlobalObject g;
    prepared = PrepareConfigFolder(g);
  });
  const int fd = ::open(pipe.c_str(), O_WRONLY);  // waits for the copy to open it
  const std::string first = "[formatInfo1]\nFormat=avi\n";
  const std::string second = "FileExt=.avi\n";
  EXPECT_EQ(::write(fd, first.data(), first.size()), static_cast<ssize_t>(first.size()));
  // While the copy waits for the rest, the settings folder shows no catalogue.
  bool partShowed = false;
  for (int i = 0; i < 200 && !partShowed; ++i) {
    partShowed = FileExists(dir.File("conf/martenvideoformat.ini"));
    ::usleep(1000);
  }
  EXPECT_FALSE(partShowed);
  EXPECT_EQ(::write(fd, second.data(), second.size()), static_cast<ssize_t>(second.size()));
  ::close(fd);
  start.join();
  EXPECT_TRUE(prepared);
  EXPECT_EQ(ReadFile(dir.File("conf/martenvideoformat.ini")), first + second);
  // Only the two files: no private copy is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("conf")),
                          std::filesystem::directory_iterator()),
            2);
}

TEST(GlobalObjectTest, MissingDeliveredFilesAreReported) {
  TempDir dir;
  TEnvGuard config("MARTEN_CONFIG_DIR", dir.File("conf"));
  TEnvGuard data("MARTEN_DATA_DIR", dir.File("nodata"));
  TGlobalObject g;
  EXPECT_FALSE(PrepareConfigFolder(g));
  EXPECT_FALSE(FileExists(dir.File("conf/martenvideoformat.ini")));
  // The paths are set all the same: every read then gives its default.
  EXPECT_EQ(g.SettingsFile(), dir.File("conf/martenridadidudavodi.ini"));
}

}  // namespace
}  // namespace marten
