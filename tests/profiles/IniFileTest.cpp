#include <gtest/gtest.h>
#include <sys/stat.h>

#include "profiles/IniFile.h"
#include "support/TestMedia.h"

namespace marten {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(IniFileTest, MissingFileReadsAsEmpty) {
  TempDir dir;
  TIniFile ini(dir.File("absent.ini"));
  EXPECT_EQ(ini.ReadString("settings", "OutPutDir", "def"), "def");
  EXPECT_EQ(ini.ReadInteger("settings", "volume", 7), 7);
  EXPECT_TRUE(ini.ReadBool("lstformat", "3", true));
  EXPECT_FALSE(ini.SectionExists("settings"));
}

TEST(IniFileTest, NamesAreComparedWithoutCaseAndValuesKeptAsWritten) {
  TempDir dir;
  WriteFile(dir.File("a.ini"), "[Settings]\nSnapOutPutDir=/x/Y Z\nEmpty=\n");
  TIniFile ini(dir.File("a.ini"));
  EXPECT_EQ(ini.ReadString("settings", "snapoutputdir", ""), "/x/Y Z");
  EXPECT_EQ(ini.ReadString("SETTINGS", "empty", "def"), "");  // present but empty
  EXPECT_TRUE(ini.SectionExists("settings"));
  EXPECT_TRUE(ini.ValueExists("settings", "EMPTY"));

  // The preferences dialog writes "snapOutPutDir"; every other reader asks for "SnapOutPutDir".
  ASSERT_TRUE(ini.WriteString("settings", "snapOutPutDir", "/new"));
  EXPECT_EQ(ini.ReadString("Settings", "SnapOutPutDir", ""), "/new");
  EXPECT_EQ(ReadFile(dir.File("a.ini")).find("/x/Y Z"), std::string::npos);
}

TEST(IniFileTest, ASectionIsReadWholeInTheFilesOrder) {
  TempDir dir;
  WriteFile(dir.File("a.ini"),
            "[other]\nz=0\n[formatInfo2]\nparaZoom=pan\nDescription=x y\nEmpty=\n");
  TIniFile ini(dir.File("a.ini"));
  using TEntries = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(ini.ReadSection("FORMATINFO2"),
            (TEntries{{"paraZoom", "pan"}, {"Description", "x y"}, {"Empty", ""}}));
  EXPECT_TRUE(ini.ReadSection("absent").empty());
  EXPECT_TRUE(TIniFile(dir.File("none.ini")).ReadSection("other").empty());
}

TEST(IniFileTest, IntegersAndBooleans) {
  TempDir dir;
  WriteFile(dir.File("a.ini"),
            "[s]\nplain=42\nneg=-5\nblank= 7 x\nhex=$1F\nbig=99999999999\nword=yes\n");
  TIniFile ini(dir.File("a.ini"));
  struct {
    const char* Key;
    int Expected;
  } cases[] = {{"plain", 42}, {"neg", -5},  {"blank", 99}, {"hex", 99},
               {"big", 99},   {"word", 99}, {"none", 99}};
  for (const auto& c : cases) EXPECT_EQ(ini.ReadInteger("s", c.Key, 99), c.Expected) << c.Key;

  ASSERT_TRUE(ini.WriteBool("lstformat", "0", false));
  ASSERT_TRUE(ini.WriteBool("lstformat", "1", true));
  ASSERT_TRUE(ini.WriteInteger("s", "volume", -3));
  EXPECT_FALSE(ini.ReadBool("lstformat", "0", true));
  EXPECT_TRUE(ini.ReadBool("lstformat", "1", false));
  EXPECT_TRUE(ini.ReadBool("s", "plain", false));  // any integer but 0 is true
  EXPECT_FALSE(ini.ReadBool("s", "word", false));  // no integer: the default
  EXPECT_EQ(ini.ReadString("lstformat", "0", ""), "0");
  EXPECT_EQ(ini.ReadString("lstformat", "1", ""), "1");
  EXPECT_EQ(ini.ReadString("s", "volume", ""), "-3");
}

TEST(IniFileTest, EveryReadSeesTheFileAsItIsNow) {
  TempDir dir;
  TIniFile ini(dir.File("a.ini"));
  WriteFile(dir.File("a.ini"), "[s]\nk=1\n");
  EXPECT_EQ(ini.ReadString("s", "k", ""), "1");
  WriteFile(dir.File("a.ini"), "[s]\nk=2\n");  // changed behind the reader's back
  EXPECT_EQ(ini.ReadString("s", "k", ""), "2");
}

TEST(IniFileTest, WritingKeepsCommentsAndOtherSections) {
  TempDir dir;
  WriteFile(dir.File("a.ini"), "; delivered\n[formatInfo1]\nFormat=ipod\n\n[settings]\nx=1\n");
  TIniFile ini(dir.File("a.ini"));
  ASSERT_TRUE(ini.WriteString("settings", "FormatCode", "201"));
  const std::string text = ReadFile(dir.File("a.ini"));
  EXPECT_NE(text.find("; delivered"), std::string::npos);
  EXPECT_EQ(ini.ReadString("formatInfo1", "Format", ""), "ipod");
  EXPECT_EQ(ini.ReadString("settings", "x", ""), "1");
  EXPECT_EQ(ini.ReadString("settings", "FormatCode", ""), "201");
}

TEST(IniFileTest, UnwritableFolderFailsWithoutTouchingTheFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write everywhere";
  TempDir dir;
  WriteFile(dir.File("a.ini"), "[s]\nk=1\n");
  chmod(dir.Path().c_str(), 0555);
  TIniFile ini(dir.File("a.ini"));
  EXPECT_FALSE(ini.WriteString("s", "k", "2"));
  chmod(dir.Path().c_str(), 0755);
  EXPECT_EQ(ini.ReadString("s", "k", ""), "1");
}

TEST(IniFileTest, WritingIntoAMissingFolderFails) {
  TempDir dir;
  TIniFile ini(dir.File("no/such/folder/a.ini"));
  EXPECT_FALSE(ini.WriteString("s", "k", "v"));
  EXPECT_EQ(ini.ReadString("s", "k", "def"), "def");
}

}  // namespace
}  // namespace marten
