// marten-convert at the edges of what it is given: values beyond what the engine can carry,
// option strings beside a profile, odd files and a hostile environment.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "CliTestSupport.h"
#include "cli/ConvertProgram.h"
#include "codec/CodecLoader.h"
#include "probe/MediaProbe.h"

namespace marten::test {
namespace {

namespace fs = std::filesystem;

class EdgeCasesTest : public ::testing::Test {
 protected:
  TProgramResult Run(const TArgs& args) { return RunConvert(config.Path(), args); }

  TempDir config;
  TempDir out;
};

// A value the engine could not carry would be replaced without a word (by the profile's rate, an
// encoder's nearest one, or a wrapped number): it is refused with the range instead.
TEST_F(EdgeCasesTest, ValuesOutsideTheirRangeAreRefusedWithTheRange) {
  const std::string clip = AacClip();
  const struct {
    TArgs Args;
    const char* Error;
  } cases[] = {
      {{"--video-bitrate", "2147484"},
       "video bit rate must be a whole number from 1 to 2147483 kbit/s or as-source, not "
       "'2147484'"},
      {{"--video-bitrate", "99999999999"}, "not '99999999999'"},
      {{"--audio-bitrate", "1e300"},
       "audio bit rate must be a number from 1 to 2147483 kbit/s or as-source, not '1e300'"},
      {{"--audio-bitrate", "0.5"}, "not '0.5'"},
      {{"--sample-rate", "1"},
       "sample rate must be a whole number from 8000 to 192000 Hz or as-source, not '1'"},
      {{"--sample-rate", "384000"}, "not '384000'"},
      {{"--crop", "2147483646,2,0,0"},
       "crop must be TOP,BOTTOM,LEFT,RIGHT in even pixels from 0 to 65536, not "
       "'2147483646,2,0,0'"},
      {{"--crop", "0,0,65538,0"}, "from 0 to 65536"},
      {{"-d", ""}, "the output folder must not be empty"},
      {{"-o", ""}, "OUTFILE must not be empty"},
      {{"-p", ""}, "the profile must not be empty"},
  };
  for (const auto& c : cases) {
    const TProgramResult r = Run(Join(Join({"-p", "2602"}, c.Args), {"-d", out.Path(), clip}));
    EXPECT_EQ(r.Status, 2) << c.Error << "\n" << r.Err;
    EXPECT_NE(r.Err.find(c.Error), std::string::npos) << r.Err;
  }
  EXPECT_TRUE(fs::is_empty(out.Path())) << "nothing is converted with a refused value";
}

TEST_F(EdgeCasesTest, TheRangesEndsAreTaken) {
  const TProgramResult r =
      Run({"-p", "2602", "--video-bitrate", "2147483", "--audio-bitrate", "2147483",
           "--sample-rate", "8000", "--crop", "0,0,0,65536", "--show-profile"});
  EXPECT_EQ(r.Status, 0) << r.Err;
}

// Probe of the first video and audio stream of a converted file.
struct TStreams {
  TVideoStreamInfo Video;
  TAudioStreamInfo Audio;
};
TStreams ProbeStreams(const std::string& file) {
  TStreams s;
  EXPECT_TRUE(CodecLoader::LoadSet(ProbeLibraries()));
  TMediaProbe probe;
  EXPECT_TRUE(probe.LoadFile(file)) << file;
  probe.GetVideoStreamInfo(-1, s.Video);
  probe.GetAudioStreamInfo(-1, s.Audio);
  return s;
}

// The help says the output lines win; the profile's own values of the same options must not
// quietly replace them.
TEST_F(EdgeCasesTest, OutputOptionsWinOverTheProfilesValues) {
  const std::string target = out.File("won.mp4");
  const TProgramResult r = Run(Join(
      AsSourceMpeg4Profile(),
      {"--output-options", "ar=22050<CRLF>ac=1<CRLF>s=160x120<CRLF>r=5", "-o", target, AacClip()}));
  ASSERT_EQ(r.Status, 0) << r.Err;
  const TStreams s = ProbeStreams(target);
  EXPECT_EQ(s.Audio.SampleRate, 22050);
  EXPECT_EQ(s.Audio.Channels, 1);
  EXPECT_EQ(s.Video.Width, 160);
  EXPECT_EQ(s.Video.Height, 120);
  ASSERT_GT(s.Video.AverageFrameRateDen, 0);
  EXPECT_NEAR(static_cast<double>(s.Video.AverageFrameRateNum) / s.Video.AverageFrameRateDen, 5.0,
              0.01);
}

// Raw pictures say nothing of their size: the input lines must reach the first reading of the
// file as well as the conversion.
TEST_F(EdgeCasesTest, InputOptionsOpenRawVideo) {
  const std::string raw = MakeMedia("cli-raw-320x240.yuv",
                                    "-f lavfi -i testsrc2=size=320x240:rate=10 -t 1 "
                                    "-f rawvideo -pix_fmt yuv420p");
  ASSERT_FALSE(raw.empty());
  const std::string target = out.File("raw.mp4");
  const TProgramResult r =
      Run(Join(AsSourceMpeg4Profile(),
               {"--input-options", "f=rawvideo<CRLF>s=320x240<CRLF>pix_fmt=yuv420p<CRLF>r=10", "-o",
                target, raw}));
  ASSERT_EQ(r.Status, 0) << r.Err;
  const TStreams s = ProbeStreams(target);
  EXPECT_EQ(s.Video.Width, 320);
  EXPECT_EQ(s.Video.Height, 240);
  EXPECT_GE(s.Video.DurationUS, 900000);

  const TProgramResult shown =
      Run({"-p", "2602", "--input-options", "f=rawvideo<CRLF>s=320x240", "--show-profile", raw});
  EXPECT_EQ(shown.Status, 0) << shown.Err;
}

// marten-convert run by the shell in a folder, so that names without a folder part reach it as
// typed; standard output and error together.
int RunIn(const std::string& folder, const std::string& configDir, const TArgs& args,
          std::string& output) {
  std::string command = "cd " + ShellQuote(folder) + " && " + MARTEN_CONVERT + " --config-dir " +
                        ShellQuote(configDir);
  for (const std::string& a : args) command += " " + ShellQuote(a);
  return RunCommand(command + " 2>&1", &output);
}

// Names read as URLs fetched from the network, opened another file or wrote the output to
// standard output.
TEST_F(EdgeCasesTest, NamesWithAColonAreFilesOfExactlyThatName) {
  const struct {
    const char* Input;
    const char* Output;
  } cases[] = {
      {"ep1:pilot.mkv", "ep1:copy.mkv"},
      {"http:x.mkv", "http:copy.mkv"},
      {"file:y.mkv", "file:copy.mkv"},
      {"plain.mkv", "pipe:1.mkv"},
  };
  const std::string clip = AacClip();
  for (const auto& c : cases) {
    fs::copy_file(clip, out.File(c.Input));
    std::string output;
    const int status = RunIn(
        out.Path(), config.Path(),
        {"--raw", "--output-options", "vcodec=copy<CRLF>acodec=copy", "-o", c.Output, c.Input},
        output);
    EXPECT_EQ(status, 0) << c.Input << "\n" << output;
    EXPECT_EQ(output, std::string(c.Input) + " -> " + c.Output + "\n");
    const TStreams s = ProbeStreams(out.File(c.Output));
    EXPECT_EQ(s.Video.Width, 320) << c.Output;
  }
  EXPECT_FALSE(FileExists(out.File("y.mkv")));

  // The output folder's naming: a folder with a colon, the source's name kept.
  std::string output;
  EXPECT_EQ(RunIn(out.Path(), config.Path(),
                  Join(AsSourceMpeg4Profile(), {"-d", "to:here", "ep1:pilot.mkv"}), output),
            0)
      << output;
  EXPECT_GT(FileSize(out.File("to:here/ep1:pilot_(new).mp4")), 0) << output;
}

// A pipe gives its data once, and opening one without a writer waits forever: refused before
// anything opens it, like a device.
TEST_F(EdgeCasesTest, PipesAndDevicesAreRefusedWithAMessage) {
  const std::string fifo = out.File("fifo.mkv");
  ASSERT_EQ(RunCommand("mkfifo " + ShellQuote(fifo)), 0);
  const struct {
    TArgs Args;
    const char* Input;
  } cases[] = {
      {Join(AsSourceMpeg4Profile(), {"-d", out.File("o")}), "fifo.mkv"},
      {Join(AsSourceMpeg4Profile(), {"-d", out.File("o")}), "/dev/zero"},
      {{"--info"}, "fifo.mkv"},
      {{"-p", "2602", "--show-profile"}, "fifo.mkv"},
  };
  for (const auto& c : cases) {
    std::string output;
    EXPECT_EQ(RunIn(out.Path(), config.Path(), Join(c.Args, {c.Input}), output), 1)
        << c.Input << "\n"
        << output;
    EXPECT_NE(output.find(std::string("cannot open ") + c.Input +
                          ": not a regular file (a pipe or a device cannot be read twice)"),
              std::string::npos)
        << output;
  }
  EXPECT_FALSE(fs::exists(out.File("o/fifo_(new).mp4")));
}

// Every output file left in a folder must be readable to its end (an MP4 only is with its index).
void ExpectEveryFileReadable(const std::string& folder) {
  ASSERT_TRUE(CodecLoader::LoadSet(ProbeLibraries()));
  for (const auto& entry : fs::directory_iterator(folder)) {
    TMediaProbe probe;
    EXPECT_TRUE(probe.LoadFile(entry.path().string())) << entry.path() << probe.LastError();
  }
}

// All jobs stop together and each says where its partial file is, only when there is one.
TEST_F(EdgeCasesTest, StopSignalsStopEveryJobAndNameOnlyFilesThatExist) {
  const struct {
    int Signal;
    int Jobs;
    int Files;
    int Status;  // as a shell reports a program the signal ended
  } cases[] = {{SIGINT, 16, 18, 130}, {SIGTERM, 2, 3, 143}, {SIGHUP, 2, 2, 129}};
  const std::string clip = AacClip(8);
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.Signal));
    TempDir dest;
    TArgs args = Join(AsSourceMpeg4Profile(), {"--json", "--jobs", std::to_string(c.Jobs),
                                               "--input-options", "re=1", "-d", dest.Path()});
    for (int i = 0; i < c.Files; ++i) args.push_back(clip);
    TConvertRun run(config.Path(), args);
    ASSERT_TRUE(run.WaitForOutput(std::regex("\"time_us\":[1-9][0-9]{6},")));
    run.Signal(c.Signal);
    const TProgramResult r = run.Wait();
    EXPECT_EQ(r.Status, c.Status) << r.Err;
    EXPECT_EQ(LinesWith(r.Out, "\"event\":\"terminate\",\"task\":").size(),
              static_cast<size_t>(c.Files) + 1)
        << r.Out;
    const std::regex partial(": stopped; the partial output is (.*)");
    int named = 0;
    for (const std::string& line : LinesWith(r.Err, ": stopped")) {
      std::smatch m;
      if (!std::regex_search(line, m, partial)) continue;
      ++named;
      EXPECT_TRUE(FileExists(m[1])) << line;
    }
    EXPECT_GE(named, 1) << r.Err;
    EXPECT_LE(named, c.Jobs) << "tasks that never started have no file\n" << r.Err;
    ExpectEveryFileReadable(dest.Path());
  }
}

// marten-convert --json ... | head -1: the reader goes away after one line.
TEST_F(EdgeCasesTest, AClosedStandardOutputLeavesTheConversionWhole) {
  const std::string target = out.File("whole.mp4");
  std::string command =
      std::string("( ") + MARTEN_CONVERT + " --config-dir " + ShellQuote(config.Path());
  for (const std::string& a : Join(AsSourceMpeg4Profile(), {"--json", "--input-options", "re=1",
                                                            "-o", target, AacClip()})) {
    command += " " + ShellQuote(a);
  }
  command += " 2>" + ShellQuote(out.File("err")) + "; echo $? >" + ShellQuote(out.File("status")) +
             " ) | head -1";
  std::string first;
  RunCommand(command, &first);
  EXPECT_EQ(first.rfind("{\"event\":", 0), 0u) << first;
  EXPECT_EQ(ReadFile(out.File("status")), "0\n") << ReadFile(out.File("err"));
  const TStreams s = ProbeStreams(target);
  EXPECT_GE(s.Video.DurationUS, 1900000);
}

// Every task holds its files from the moment it is added: a batch far larger than the descriptor
// limit must still convert every file, not fail with "too many open files".
TEST_F(EdgeCasesTest, ABatchLargerThanTheDescriptorLimitConvertsEveryFile) {
  const std::string one = MakeMedia(
      "cli-one-frame.mkv", "-f lavfi -i testsrc2=size=64x48:rate=10 -frames:v 1 -c:v mpeg4");
  ASSERT_FALSE(one.empty());
  constexpr int kFiles = 120;
  fs::create_directories(out.File("in"));
  TArgs args = Join(AsSourceMpeg4Profile(), {"--jobs", "4", "-q", "-d", out.File("done")});
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = out.File("in/clip" + std::to_string(i) + ".mkv");
    fs::create_hard_link(one, name);
    args.push_back(name);
  }
  std::string command = "ulimit -n 64 && " + std::string(MARTEN_CONVERT) + " --config-dir " +
                        ShellQuote(config.Path());
  for (const std::string& a : args) command += " " + ShellQuote(a);
  std::string output;
  EXPECT_EQ(RunCommand(command + " 2>&1", &output), 0) << output.substr(0, 2000);
  EXPECT_EQ(std::distance(fs::directory_iterator(out.File("done")), fs::directory_iterator()),
            kFiles);
}

// A stale TMPDIR is common after a session ends; the run's private settings go to /tmp then.
TEST_F(EdgeCasesTest, AnUnusableTmpdirFallsBack) {
  WriteFile(out.File("plain"), "");
  const std::string clip = AacClip();
  for (const std::string& tmp : {out.File("gone"), out.File("plain"), std::string()}) {
    const std::string target = out.File("t" + std::to_string(tmp.size()) + ".mp4");
    std::string output;
    std::string command = "TMPDIR=" + ShellQuote(tmp) + " " + MARTEN_CONVERT + " --config-dir " +
                          ShellQuote(config.Path());
    for (const std::string& a : Join(AsSourceMpeg4Profile(), {"-o", target, clip})) {
      command += " " + ShellQuote(a);
    }
    EXPECT_EQ(RunCommand(command + " 2>&1", &output), 0) << "TMPDIR=" << tmp << "\n" << output;
    EXPECT_GT(FileSize(target), 0) << tmp;
  }
}

TEST(ExitOnException, AFailureThrownOutOfTheProgramIsReportedWithStatusOne) {
  const struct {
    std::function<int()> Program;
    const char* Message;  // on standard error; "" none
    int Status;
  } cases[] = {
      {[] { return 130; }, "", 130},
      {[]() -> int {
         throw std::filesystem::filesystem_error("temp_directory_path", "/gone",
                                                 std::make_error_code(std::errc::not_a_directory));
       },
       "marten-convert: filesystem error: temp_directory_path: Not a directory [/gone]\n", 1},
      {[]() -> int { throw 42; }, "marten-convert: stopped by an unexpected failure\n", 1},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(ExitOnException(c.Program), c.Status);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.Message);
  }
}

}  // namespace
}  // namespace marten::test
