/*
 * Tests how output paths are named and reserved, with the settings and home folders of each test
 * redirected into a scratch area. MakeOutputPath only proposes a free name. ClaimOutputPath and
 * ClaimOutputFile create an empty file so the name is taken. The TOutputClaim they return removes
 * that file again unless it was kept or written to. Names are built from the source's base name, a
 * numbering mark and a suffix, and FitFileName shortens them to fit the name limit. The last tests
 * fork processes to show that concurrent claims never collide.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "ProfileTestSupport.h"
#include "profiles/IniFile.h"
#include "profiles/OutputNaming.h"
#include "profiles/ProfileCatalogue.h"

namespace marten {
namespace {

using test::TEnvGuard;
using test::TProfileFiles;
using test::WriteFile;

// Fixture that sets HOME and XDG_CONFIG_HOME to folders under the test's own directory, so the
// default output folder and the settings file stay inside it; the guards restore both variables
// when the fixture is destroyed.
class OutputNamingTest : public ::testing::Test {
 protected:
  OutputNamingTest()
      : home_("HOME", files_.Dir.File("home")),
        xdg_("XDG_CONFIG_HOME", files_.Dir.File("home/.config")) {}

  // Only proposes a path; nothing is created in the output folder itself.
  std::string Make(const std::string& source, const std::string& suffix) {
    return MakeOutputPath(files_.Global, messages_, source, suffix);
  }
  // Reserves the path by creating an empty file, which the returned claim owns.
  TOutputClaim Claim(const std::string& source, const std::string& suffix) {
    return ClaimOutputPath(files_.Global, messages_, source, suffix);
  }
  // Writes the whole settings file, replacing any earlier content, with the folder as OutPutDir.
  void SetOutputFolder(const std::string& folder) {
    files_.WriteSettings("[settings]\nOutPutDir=" + folder + "\n");
  }

  TProfileFiles files_;
  TEnvGuard home_;
  TEnvGuard xdg_;
  test::TScriptedMessages messages_;
};

// The first name carries "_(new)", and each taken name moves the number one further: "_(new)",
// then "_(new_1)", then "_(new_2)".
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
  // The name counts as taken because its link entry exists, even though its target does not.
  EXPECT_EQ(Make("/src/clip.avi", ".mp4"), out + "/clip_(new_3).mp4");
  EXPECT_TRUE(messages_.Shown.empty());
}

// The extension is only the part after the last dot of the file name. Dots in folders do not
// count, and a name that starts with a dot is all extension, so ".hidden" has an empty base.
TEST_F(OutputNamingTest, BaseNames) {
  struct {
    const char* Source;
    const char* Base;
  } cases[] = {{"/a/my.clip.avi", "my.clip"}, {"/a/noext", "noext"}, {"clip.mov", "clip"},
               {"/a.b/clip", "clip"},         {"/a/.hidden", ""},    {"/a/x.", "x"}};
  for (const auto& c : cases) EXPECT_EQ(BaseNameWithoutExtension(c.Source), c.Base) << c.Source;

  const std::string out = files_.Dir.File("out");
  SetOutputFolder(out);
  // Only ".avi" is dropped, so the numbering mark goes after "my.clip".
  EXPECT_EQ(Make("/src/my.clip.avi", ".mp4"), out + "/my.clip_(new).mp4");
}

TEST_F(OutputNamingTest, FolderSeparatorIsAddedOnlyWhenMissing) {
  const std::string out = files_.Dir.File("out");
  SetOutputFolder(out + "/");
  EXPECT_EQ(Make("/src/clip.avi", ".mp4"), out + "/clip_(new).mp4");
}

// Naming alone creates the missing folder chain a/b/c, but not the output file.
TEST_F(OutputNamingTest, MissingFolderIsCreatedWithItsParents) {
  const std::string out = files_.Dir.File("a/b/c");
  SetOutputFolder(out);
  EXPECT_EQ(Make("/src/clip.avi", ".mp4"), out + "/clip_(new).mp4");
  EXPECT_TRUE(std::filesystem::is_directory(out));
  EXPECT_TRUE(messages_.Shown.empty());
  EXPECT_FALSE(std::filesystem::exists(out + "/clip_(new).mp4"));  // only named, not made
}

// A regular file named "plain" stands where a folder is needed, so "plain/sub" cannot be created.
TEST_F(OutputNamingTest, UncreatableFolderFallsBackToTheDefault) {
  WriteFile(files_.Dir.File("plain"), "a file, not a folder");
  const std::string bad = files_.Dir.File("plain/sub");
  SetOutputFolder(bad);
  const std::string fallback = files_.Dir.File("home/Videos/ridadidudavodi");
  EXPECT_EQ(Make("/src/clip.avi", ".mp4"), fallback + "/clip_(new).mp4");
  // Exactly one warning is shown, with only an OK button, naming both the bad folder and the
  // fallback.
  ASSERT_EQ(messages_.Shown.size(), 1u);
  EXPECT_EQ(messages_.Shown[0].Title, "Warning");
  EXPECT_EQ(messages_.Shown[0].Buttons, mbOk);
  EXPECT_EQ(messages_.Shown[0].Text, "Cannot create output directory:" + bad +
                                         ".It will create default directory " + fallback + "!");
  EXPECT_TRUE(std::filesystem::is_directory(fallback));
  // The fallback is written back to the settings, so later calls use it directly.
  EXPECT_EQ(TIniFile(files_.Global.SettingsFile()).ReadString(kSettingsSection, "OutPutDir", ""),
            fallback);
}

// Without an OutPutDir entry the default folder under home/Videos is used, and no warning is
// shown.
TEST_F(OutputNamingTest, AbsentSettingUsesTheDefaultFolderSilently) {
  const std::string fallback = files_.Dir.File("home/Videos/ridadidudavodi");
  EXPECT_EQ(Make("/src/clip.avi", ".wmv"), fallback + "/clip_(new).wmv");
  EXPECT_TRUE(messages_.Shown.empty());
}

// An existing "_(new)" makes the first claim take "_(new_1)".
TEST_F(OutputNamingTest, ClaimedNamesExistUntilGivenBackOrKept) {
  namespace fs = std::filesystem;
  const std::string out = files_.Dir.File("out");
  SetOutputFolder(out);
  fs::create_directories(out);
  WriteFile(out + "/clip_(new).mp4", "x");
  std::string kept;
  {
    TOutputClaim first = Claim("/src/clip.avi", ".mp4");
    EXPECT_EQ(first.Path(), out + "/clip_(new_1).mp4");
    EXPECT_TRUE(first.Created());
    EXPECT_EQ(test::FileSize(first.Path()), 0);
    // The proposal sees the claim as taken, as another process would.
    EXPECT_EQ(Make("/src/clip.avi", ".mp4"), out + "/clip_(new_2).mp4");
    // A different folder and extension in the source still give the same base "clip", so this
    // claim continues the numbering.
    TOutputClaim second = Claim("/other/clip.mkv", ".mp4");
    EXPECT_EQ(second.Path(), out + "/clip_(new_2).mp4");
    second.Keep();
    kept = second.Path();
    // After the move only `moved` removes the file at scope end; the test checks that "_(new_1)"
    // is gone afterwards.
    TOutputClaim moved = std::move(first);
    EXPECT_TRUE(fs::exists(moved.Path()));
  }
  EXPECT_FALSE(fs::exists(out + "/clip_(new_1).mp4")) << "given back";
  EXPECT_TRUE(fs::exists(kept)) << "kept for its writer";
  // A claim whose file was written to is not the claim's to remove any more.
  {
    TOutputClaim written = Claim("/src/clip.avi", ".mp4");
    // "_(new_1)" was given back, so it is free again and claimed once more.
    EXPECT_EQ(written.Path(), out + "/clip_(new_1).mp4");
    // Writing data makes the file non-empty, and the claim leaves it in place at scope end.
    WriteFile(written.Path(), "data");
  }
  EXPECT_TRUE(fs::exists(out + "/clip_(new_1).mp4"));
}

TEST_F(OutputNamingTest, ClaimingAFileByItsName) {
  namespace fs = std::filesystem;
  const std::string out = files_.Dir.File("out");
  fs::create_directories(out);
  WriteFile(out + "/there.mp4", "x");
  fs::create_symlink(out + "/nowhere", out + "/dangling.mp4");
  fs::create_directories(out + "/folder.mp4");
  for (const char* taken : {"there.mp4", "dangling.mp4", "folder.mp4"}) {
    // An existing file, a dangling link and a folder all make the claim fail with no value.
    EXPECT_FALSE(ClaimOutputFile(out + "/" + taken)) << taken;
  }
  // The claim did not follow the dangling link, so the link's target was not created.
  EXPECT_FALSE(fs::exists(out + "/nowhere"));
  const std::optional<TOutputClaim> fresh = ClaimOutputFile(out + "/fresh.mp4");
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(fresh->Created());
  // A folder that is missing: not taken, and not created either.
  const std::optional<TOutputClaim> lost = ClaimOutputFile(out + "/missing/x.mp4");
  ASSERT_TRUE(lost);
  EXPECT_FALSE(lost->Created());
}

// Processes that claim at the same moment never get the same name.
TEST_F(OutputNamingTest, RacingProcessesClaimDistinctNames) {
  const std::string out = files_.Dir.File("out");
  SetOutputFolder(out);
  constexpr int kProcesses = 6;
  constexpr int kEach = 5;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  std::vector<pid_t> children;
  // Each child waits on the pipe, then makes five claims, writes its one-digit index into each
  // file and keeps it. Exit code 1 means a claim was not created, and 3 means the read failed.
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(ready[1]);
      char go;
      // All start when the pipe closes.
      if (read(ready[0], &go, 1) < 0) _exit(3);
      test::TScriptedMessages quiet;
      for (int i = 0; i < kEach; ++i) {
        TOutputClaim claim = ClaimOutputPath(files_.Global, quiet, "/src/clip.avi", ".mp4");
        if (!claim.Created()) _exit(1);
        WriteFile(claim.Path(), std::to_string(p));
        claim.Keep();
      }
      _exit(0);
    }
    children.push_back(pid);
  }
  close(ready[0]);
  close(ready[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(out)) {
    names.insert(entry.path().filename().string());
    // Each file holds one digit from 0 to 5, so a size of 1 shows that only one process wrote it.
    EXPECT_EQ(test::ReadFile(entry.path().string()).size(), 1u) << "written by one process";
  }
  // 6 processes times 5 claims give 30 distinct names, numbered from "_(new)" through "_(new_29)"
  // with no gaps.
  EXPECT_EQ(names.size(), size_t{kProcesses * kEach});
  EXPECT_TRUE(names.count("clip_(new).mp4"));
  EXPECT_TRUE(names.count("clip_(new_29).mp4"));
}

// The mark and suffix are always kept, and only the base is cut, in bytes, never inside a UTF-8
// character. With limit 20 and "_(new).mp4" taking 10 bytes, the base has 10 bytes left: 10 a's
// plus é (12 bytes) become 10 a's, 9 a's plus é (11 bytes) become 9 a's because 10 bytes would
// split é, and 8 a's plus é (10 bytes) fit whole. When even an empty base cannot fit, as with 6+9
// bytes against a limit of 12, the name is returned uncut.
TEST_F(OutputNamingTest, LongNamesAreShortenedToWholeCharacters) {
  // "é" takes two bytes; 255 is the name limit of the usual file systems.
  struct {
    std::string Base, Mark, Suffix;
    size_t Limit;
    std::string Expected;
  } cases[] = {
      {"clip", "_(new)", ".mp4", 255, "clip_(new).mp4"},
      {std::string(245, 'a'), "_(new)", ".mp4", 255, std::string(245, 'a') + "_(new).mp4"},
      {std::string(246, 'a'), "_(new)", ".mp4", 255, std::string(245, 'a') + "_(new).mp4"},
      {std::string(248, 'a'), "_(new_12)", ".mp4", 255, std::string(242, 'a') + "_(new_12).mp4"},
      {std::string(10, 'a') + "\xc3\xa9", "_(new)", ".mp4", 20, "aaaaaaaaaa_(new).mp4"},
      {std::string(9, 'a') + "\xc3\xa9", "_(new)", ".mp4", 20, "aaaaaaaaa_(new).mp4"},
      {std::string(8, 'a') + "\xc3\xa9", "_(new)", ".mp4", 20, "aaaaaaaa\xc3\xa9_(new).mp4"},
      {"\xe2\x82\xac\xe2\x82\xac", "_(new)", ".mp4", 14, "\xe2\x82\xac_(new).mp4"},
      {"abc", "_(new)", "_ipod.mp4", 12, "abc_(new)_ipod.mp4"},  // cannot fit: whole
      {"abcdef", "_(new)", "_ipod.mp4", 16, "a_(new)_ipod.mp4"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FitFileName(c.Base, c.Mark, c.Suffix, c.Limit), c.Expected) << c.Base;
  }
}

TEST_F(OutputNamingTest, ALongSourceNameGetsAnOutputNameThatFits) {
  const std::string out = files_.Dir.File("out");
  SetOutputFolder(out);
  const std::string base(240, 'x');
  // The base is 240 bytes plus four two-byte characters, 248 bytes in all.
  const std::string source =
      "/src/" + base + "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9.avi";  // a 248-byte base name
  std::vector<TOutputClaim> claims;
  for (int i = 0; i < 12; ++i) {
    claims.push_back(Claim(source, ".mp4"));
    ASSERT_TRUE(claims.back().Created()) << claims.back().Path();
    const std::string name = std::filesystem::path(claims.back().Path()).filename().string();
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(name.substr(name.size() - 4), ".mp4");
  }
  // "_(new).mp4" leaves 245 bytes for the base, which holds 240 plus two é (244 bytes), since a
  // third é would need 246.
  EXPECT_EQ(claims[0].Path(), out + "/" + base + "\xc3\xa9\xc3\xa9_(new).mp4");
  // "_(new_11).mp4" takes 13 bytes, leaving 242: 240 plus one é.
  EXPECT_EQ(claims[11].Path(), out + "/" + base + "\xc3\xa9_(new_11).mp4");
}

}  // namespace
}  // namespace marten
