#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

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

// What is no regular file reads as a missing one, without waiting: a pipe put in the place of
// the settings file would otherwise hold the program until someone writes into it.
TEST(IniFileTest, APipeOrADeviceInThePlaceOfTheFileReadsAsEmpty) {
  TempDir dir;
  const std::string pipe = dir.File("settings.ini");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& name : {pipe, std::string("/dev/zero"), dir.Path()}) {
    TIniFile ini(name);
    EXPECT_EQ(ini.ReadString("settings", "OutPutDir", "def"), "def") << name;
    EXPECT_FALSE(ini.SectionExists("settings")) << name;
  }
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

// The snapshot of a shared cache must give way to every kind of change another writer makes,
// including one made within the same clock tick as the read before it.
TEST(IniFileTest, AChangeByAnotherWriterIsSeen) {
  struct {
    const char* Name;
    std::function<void(const std::string&)> Change;
    const char* Expected;
  } cases[] = {
      {"rewritten in place, same size", [](const std::string& f) { WriteFile(f, "[s]\nk=2\n"); },
       "2"},
      {"replaced by a rename",
       [](const std::string& f) {
         WriteFile(f + ".new", "[s]\nk=3\n");
         ASSERT_EQ(std::rename((f + ".new").c_str(), f.c_str()), 0);
       },
       "3"},
      {"longer", [](const std::string& f) { WriteFile(f, "[s]\nk=four\nother=1\n"); }, "four"},
      {"removed", [](const std::string& f) { std::remove(f.c_str()); }, "def"},
      {"emptied", [](const std::string& f) { WriteFile(f, ""); }, "def"},
      {"rewritten with its old time put back",
       [](const std::string& f) {
         struct stat before {};
         ASSERT_EQ(stat(f.c_str(), &before), 0);
         WriteFile(f, "[s]\nk=5\n");
         const timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
       },
       "5"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string file = dir.File("a.ini");
    WriteFile(file, "[s]\nk=1\n");
    auto cache = std::make_shared<TIniCache>();
    TIniFile reader(file, cache);
    ASSERT_EQ(reader.ReadString("s", "k", "def"), "1") << c.Name;
    c.Change(file);
    EXPECT_EQ(reader.ReadString("s", "k", "def"), c.Expected) << c.Name;
    EXPECT_EQ(TIniFile(file, cache).ReadString("s", "k", "def"), c.Expected) << c.Name;
  }

  // A file that appears after a read of the missing file.
  TempDir dir;
  TIniFile reader(dir.File("late.ini"));
  EXPECT_EQ(reader.ReadString("s", "k", "def"), "def");
  WriteFile(dir.File("late.ini"), "[s]\nk=here\n");
  EXPECT_EQ(reader.ReadString("s", "k", "def"), "here");
}

TEST(IniFileTest, ValuesRoundTripThroughTheFile) {
  const TIniValue values[] = {
      {"settings", "OutPutDir", "/home/u/Vidéos/ridadidudavodi"},
      {"settings", "Empty", ""},
      {"settings", "Equals", "a=b=c"},
      {"settings", "Semicolon", "x; not a comment"},
      {"settings", "Inner spaces", "one two  three"},
      {"formatInfo201", "paraVideoSize", "320x240"},
      {"formatInfo201", "Description", std::string(3000, 'x')},
      {"lstformat", "0", "1"},
  };
  TempDir dir;
  WriteFile(dir.File("a.ini"), "; kept\n[settings]\nOutPutDir=/old\n");
  auto cache = std::make_shared<TIniCache>();
  ASSERT_TRUE(
      TIniFile(dir.File("a.ini"), cache).WriteValues({std::begin(values), std::end(values)}));
  // Read back through the cache that wrote, and parsed afresh from the disk.
  for (const TIniFile& ini : {TIniFile(dir.File("a.ini"), cache), TIniFile(dir.File("a.ini"))}) {
    for (const TIniValue& v : values) {
      EXPECT_EQ(ini.ReadString(v.Section, v.Key, "def"), v.Value) << v.Section << "/" << v.Key;
    }
  }
  EXPECT_NE(ReadFile(dir.File("a.ini")).find("; kept"), std::string::npos);
}

// Names of the entries of a directory that inotify reported for `mask`.
std::vector<std::string> Events(int fd, uint32_t mask) {
  std::vector<std::string> names;
  alignas(inotify_event) char buffer[8192];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) {
    for (char* p = buffer; p < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(p);
      if ((event->mask & mask) && event->len > 0) names.emplace_back(event->name);
      p += sizeof(inotify_event) + event->len;
    }
  }
  return names;
}

TEST(IniFileTest, ABatchWriteIsOneReplaceOfTheFile) {
  TempDir dir;
  const std::string file = dir.File("a.ini");
  WriteFile(file, "[settings]\nFormatCode=1\n[lstformat]\n0=1\n");
  ASSERT_EQ(link(file.c_str(), dir.File("before.ini").c_str()), 0);  // the old inode, kept
  std::vector<TIniValue> values;
  for (int g = 0; g < 16; ++g) values.push_back({"lstformat", std::to_string(g), "0"});
  values.push_back({"settings", "FormatName", "iPod video"});
  values.push_back({"settings", "FormatCode", "201"});

  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_GE(inotify_add_watch(fd, dir.Path().c_str(), IN_MODIFY | IN_MOVED_TO | IN_CREATE), 0);
  ASSERT_TRUE(TIniFile(file).WriteValues(values));
  const auto modified = Events(fd, IN_MODIFY | IN_MOVED_TO);
  close(fd);

  // One rename onto the file, and no write into it: the old inode still holds the old text.
  EXPECT_EQ(std::count(modified.begin(), modified.end(), "a.ini"), 1);
  EXPECT_EQ(ReadFile(dir.File("before.ini")), "[settings]\nFormatCode=1\n[lstformat]\n0=1\n");
  TIniFile after(file);
  for (const TIniValue& v : values) EXPECT_EQ(after.ReadString(v.Section, v.Key, "def"), v.Value);
  // No temporary file is left behind.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) ++entries;
  EXPECT_EQ(entries, 2);
}

// Readers in other threads, through the writer's cache and through their own, see each batch
// whole: both keys of a pair always agree.
TEST(IniFileTest, ReadersInOtherThreadsSeeWholeBatches) {
  TempDir dir;
  const std::string file = dir.File("a.ini");
  auto cache = std::make_shared<TIniCache>();
  ASSERT_TRUE(TIniFile(file, cache).WriteValues({{"s", "a", "0"}, {"s", "b", "0"}}));
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  const auto read = [&](TIniFile ini) {
    while (!done) {
      const auto section = ini.ReadSection("s");
      if (section.size() != 2 || section[0].second != section[1].second) ++torn;
    }
  };
  std::thread shared(read, TIniFile(file, cache));
  std::thread own(read, TIniFile(file));
  TIniFile writer(file, cache);
  int written = 0;
  for (int i = 1; i <= 200; ++i) {
    const std::string v = std::to_string(i);
    if (writer.WriteValues({{"s", "a", v}, {"s", "b", v}})) ++written;
  }
  done = true;
  shared.join();
  own.join();
  EXPECT_EQ(written, 200);
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(TIniFile(file).ReadString("s", "a", ""), "200");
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
