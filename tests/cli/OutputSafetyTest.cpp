// What marten-convert leaves in the output folder: names never shared between runs, no empty or
// broken file under an output's name, exit 0 only with a usable file, names that fit.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <set>

#include "CliTestSupport.h"

namespace marten::test {
namespace {

namespace fs = std::filesystem;

// Every packet of every stream decodes without an error.
bool Decodes(const std::string& file, std::string* errors) {
  const int rc = RunCommand(
      "ffmpeg -nostdin -hide_banner -v error -xerror -i " + ShellQuote(file) + " -f null - 2>&1",
      errors);
  return rc == 0 && errors->empty();
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// Long enough to be caught while it converts: 12 s of 960x540 pictures.
std::string SlowClip() {
  return MakeMedia("safety-slow-12s.mkv",
                   "-f lavfi -i testsrc2=size=960x540:rate=25 -f lavfi -i "
                   "sine=frequency=440:sample_rate=44100 -t 12 -c:v mpeg4 -c:a aac");
}

const std::regex kProgress("\"event\":\"progress\"");

class OutputSafetyTest : public ::testing::Test {
 protected:
  TProgramResult Run(const TArgs& args) { return RunConvert(config.Path(), args); }

  TempDir config;
  TempDir out;
};

// Runs started at the same moment, each converting two sources of one base name into one
// folder, take eight distinct names, and every file decodes.
TEST_F(OutputSafetyTest, RacingRunsNeverShareAnOutputName) {
  fs::create_directories(out.File("a"));
  fs::create_directories(out.File("b"));
  fs::copy_file(AacClip(), out.File("a/clip.mkv"));
  fs::copy_file(AacClip(), out.File("b/clip.mkv"));
  const TArgs args = Join(AsSourceMpeg4Profile(), {"-q", "-d", out.File("o"),
                                                   out.File("a/clip.mkv"), out.File("b/clip.mkv")});
  constexpr int kRuns = 4;
  std::vector<std::unique_ptr<TConvertRun>> runs;
  for (int i = 0; i < kRuns; ++i)
    runs.push_back(std::make_unique<TConvertRun>(config.Path(), args));
  for (auto& run : runs) {
    const TProgramResult r = run->Wait();
    EXPECT_EQ(r.Status, 0) << r.Err;
  }
  const std::vector<std::string> names = FilesIn(out.File("o"));
  const std::set<std::string> expected = {
      "clip_(new).mp4",   "clip_(new_1).mp4", "clip_(new_2).mp4", "clip_(new_3).mp4",
      "clip_(new_4).mp4", "clip_(new_5).mp4", "clip_(new_6).mp4", "clip_(new_7).mp4"};
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
  for (const std::string& name : names) {
    std::string errors;
    EXPECT_TRUE(Decodes(out.File("o/" + name), &errors)) << name << "\n" << errors;
  }
}

// One run wins a named output; the others fail without touching it.
TEST_F(OutputSafetyTest, RacingRunsForOneNamedOutputLeaveOneWinner) {
  const std::string target = out.File("one.mkv");
  const TArgs args = {"--raw", "--output-options", "vcodec=copy<CRLF>acodec=copy", "-o",
                      target,  AacClip()};
  constexpr int kRuns = 4;
  std::vector<std::unique_ptr<TConvertRun>> runs;
  for (int i = 0; i < kRuns; ++i)
    runs.push_back(std::make_unique<TConvertRun>(config.Path(), args));
  int winners = 0;
  for (auto& run : runs) {
    const TProgramResult r = run->Wait();
    if (r.Status == 0) {
      ++winners;
    } else {
      EXPECT_EQ(r.Status, 1);
      EXPECT_NE(r.Err.find(target + " exists; --overwrite replaces it"), std::string::npos)
          << r.Err;
    }
  }
  EXPECT_EQ(winners, 1);
  std::string errors;
  EXPECT_TRUE(Decodes(target, &errors)) << errors;
  EXPECT_EQ(FilesIn(out.Path()).size(), 1u);
}

// Nothing usable to write: the task fails, says why and leaves no file.
TEST_F(OutputSafetyTest, AnOutputWithNothingInItFailsTheTask) {
  const std::string sound = MakeMedia("safety-sound-5s.mp4",
                                      "-f lavfi -i sine=frequency=440:sample_rate=44100 -t 5 "
                                      "-c:a aac");
  const std::string emptyWav = MakeMedia("safety-header-only.wav",
                                         "-f lavfi -i anullsrc=r=8000:cl=mono -t 0 -c:a pcm_s16le");
  const std::string clip = AacClip();
  const std::string copy = "vcodec=copy<CRLF>acodec=copy";
  struct {
    const char* What;
    TArgs Args;
    std::string Message;
  } cases[] = {
      {"trim beyond the end",
       {"--raw", "--output-options", copy, "--trim", "6-7", sound},
       "the trim starts after the end of the file (5.0 s)"},
      {"trim beyond the end, encoded", Join(AsSourceMpeg4Profile(), {"--trim", "6-7", clip}),
       "the trim starts after the end of the file (2.0 s)"},
      {"header-only WAV", {"--raw", emptyWav}, "nothing to convert in " + emptyWav},
      {"negative length",
       {"--raw", "--output-options", "t=-5", clip},
       "nothing to convert in " + clip},
      {"no stream",
       {"--raw", "--output-options", "vn=1<CRLF>an=1", clip},
       "does not contain any stream"},
  };
  for (const auto& c : cases) {
    const std::string target = out.File("x.mkv");
    TArgs args = c.Args;
    args.insert(args.end() - 1, {"-o", target});
    const TProgramResult r = Run(args);
    EXPECT_EQ(r.Status, 1) << c.What << "\n" << r.Err;
    EXPECT_NE(r.Err.find(c.Message), std::string::npos) << c.What << "\n" << r.Err;
    EXPECT_EQ(r.Out, "") << c.What;
    EXPECT_TRUE(FilesIn(out.Path()).empty()) << c.What << ": the output is removed";
    fs::remove(target);
  }
}

// A write that fails names its cause; a device named as the output stays a device.
TEST_F(OutputSafetyTest, AFullDeviceFailsTheTaskInWords) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  const TProgramResult r =
      Run({"--raw", "--output-options", "f=matroska<CRLF>vcodec=copy<CRLF>acodec=copy", "-y", "-o",
           "/dev/full", AacClip()});
  EXPECT_EQ(r.Status, 1) << r.Err;
  EXPECT_NE(r.Err.find("Error number -28 occurred (No space left on device)"), std::string::npos)
      << r.Err;
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// A file system that fills up during the conversion: the unreadable output is removed. The
// small file system is mounted in a mount namespace of its own (root, or a user namespace).
TEST_F(OutputSafetyTest, AFullDiskLeavesNoBrokenFile) {
  std::string probe;
  if (RunCommand("unshare -rm true 2>&1", &probe) != 0 &&
      (geteuid() != 0 || RunCommand("unshare -m true 2>&1", &probe) != 0)) {
    GTEST_SKIP() << "cannot make a small file system here (unshare: " << probe << ")";
  }
  const std::string user = geteuid() == 0 ? "unshare -m" : "unshare -rm";
  const std::string disk = out.File("disk");
  fs::create_directories(disk);
  // 2 s of pictures take about 100 KB as MPEG-4; the disk holds 32 KB.
  std::string args;
  for (const std::string& a : Join(AsSourceMpeg4Profile(), {"-d", disk, AacClip()})) {
    args += " " + ShellQuote(a);
  }
  const std::string script = "mount -t tmpfs -o size=32k tmpfs " + ShellQuote(disk) +
                             " || exit 99; " + ShellQuote(MARTEN_CONVERT) + " --config-dir " +
                             ShellQuote(config.Path()) + args +
                             " 2>&1; echo \"status=$?\"; ls -A " + ShellQuote(disk);
  std::string output;
  const int rc = RunCommand(user + " sh -c " + ShellQuote(script), &output);
  if (rc == 99) GTEST_SKIP() << "tmpfs cannot be mounted here: " << output;
  EXPECT_NE(output.find("Error number -28 occurred (No space left on device)"), std::string::npos)
      << output;
  const auto status = output.find("status=1\n");
  ASSERT_NE(status, std::string::npos) << output;
  EXPECT_EQ(output.substr(status + 9), "") << "files left on the full disk";
}

// A 248-byte source name still converts: the output name is cut to the file system's limit,
// keeping its mark and extension.
TEST_F(OutputSafetyTest, ALongSourceNameConverts) {
  const std::string base = std::string(240, 'n') + "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9";
  ASSERT_EQ(base.size(), 248u);
  const std::string source = out.File(base + ".mkv");
  fs::copy_file(AacClip(), source);
  const TArgs args = Join(AsSourceMpeg4Profile(), {"-q", "-d", out.File("o"), source});
  for (int i = 0; i < 2; ++i) {
    const TProgramResult r = Run(args);
    EXPECT_EQ(r.Status, 0) << r.Err;
  }
  const std::vector<std::string> names = FilesIn(out.File("o"));
  const std::set<std::string> expected = {base.substr(0, 244) + "_(new).mp4",
                                          base.substr(0, 242) + "_(new_1).mp4"};
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
  for (const std::string& name : names) {
    std::string errors;
    EXPECT_TRUE(Decodes(out.File("o/" + name), &errors)) << errors;
  }
}

// Files written into a folder that is removed meanwhile, or whose name is handed to a link, are
// failures that name their files; the link's target is never written.
TEST_F(OutputSafetyTest, OutputsThatVanishFailTheirTasks) {
  const std::string sources = out.File("in");
  fs::create_directories(sources);
  for (const char* name : {"a.mkv", "b.mkv"}) fs::copy_file(AacClip(), sources + "/" + name);
  fs::copy_file(SlowClip(), sources + "/slow.mkv");
  const std::string folder = out.File("o");
  {
    SCOPED_TRACE("the output folder removed");
    TConvertRun run(config.Path(),
                    Join(AsSourceMpeg4Profile(), {"--json", "-d", folder, sources + "/slow.mkv",
                                                  sources + "/a.mkv", sources + "/b.mkv"}));
    ASSERT_TRUE(run.WaitForOutput(kProgress));
    fs::remove_all(folder);
    const TProgramResult r = run.Wait();
    EXPECT_EQ(r.Status, 1) << r.Err;
    for (const char* name : {"slow", "a", "b"}) {
      const std::string line = "marten-convert: " + sources + "/" + name +
                               ".mkv: the output folder " + folder + " was removed while " +
                               folder + "/" + name + "_(new).mp4 was written";
      EXPECT_NE(r.Err.find(line), std::string::npos) << line << "\n" << r.Err;
    }
    EXPECT_FALSE(fs::exists(folder));
  }
  {
    SCOPED_TRACE("the claimed name given to a link");
    const std::string victim = out.File("victim");
    WriteFile(victim, "keep");
    TConvertRun run(config.Path(),
                    Join(AsSourceMpeg4Profile(), {"--json", "-d", folder, sources + "/slow.mkv"}));
    ASSERT_TRUE(run.WaitForOutput(kProgress));
    const std::string claimed = folder + "/slow_(new).mp4";
    fs::remove(claimed);
    fs::create_symlink(victim, claimed);
    const TProgramResult r = run.Wait();
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_NE(r.Err.find(claimed + " was replaced by another file while it was written"),
              std::string::npos)
        << r.Err;
    EXPECT_EQ(ReadFile(victim), "keep");
    EXPECT_TRUE(fs::is_symlink(claimed));
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"slow_(new).mp4"}) << "nothing else left";
  }
}

// A run killed while it writes leaves no file under an output's name that has anything in it;
// what it leaves is named for what it is, and the next run in the folder removes it and takes
// the names again.
TEST_F(OutputSafetyTest, AKilledRunLeavesNothingFinishedLookingAndIsCleanedUp) {
  const std::string folder = out.File("o");
  const TArgs args =
      Join(AsSourceMpeg4Profile(), {"--json", "-d", folder, SlowClip(), SlowClip(), AacClip()});
  {
    TConvertRun run(config.Path(), args);
    ASSERT_TRUE(run.WaitForOutput(kProgress));
    run.Signal(SIGKILL);
    EXPECT_EQ(run.Wait().Status, -1);
  }
  const std::vector<std::string> left = FilesIn(folder);
  EXPECT_EQ(left.size(), 6u) << "three claimed names and three files being written";
  for (const std::string& name : left) {
    const bool writing = name.front() == '.' && name.find(".marten-") != std::string::npos &&
                         name.ends_with(".part");
    EXPECT_TRUE(writing || FileSize(folder + "/" + name) == 0) << name;
  }

  const TProgramResult r = Run(Join(AsSourceMpeg4Profile(), {"-q", "-d", folder, AacClip()}));
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"cli-aac-2s_(new).mp4"});
  std::string errors;
  EXPECT_TRUE(Decodes(folder + "/cli-aac-2s_(new).mp4", &errors)) << errors;
}

}  // namespace
}  // namespace marten::test
