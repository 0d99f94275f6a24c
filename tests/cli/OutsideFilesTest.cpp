// What option strings may make marten-convert open besides its input and output: filters read
// local files beside an input only, and files are written only into the output folder unless
// --allow-outside-writes says otherwise. A muxer that loses one of its files fails the task.
#include <gtest/gtest.h>

#include <filesystem>

#include "CliTestSupport.h"
#include "support/HttpListener.h"

namespace marten::test {
namespace {

namespace fs = std::filesystem;

// One row of a table-driven case. OUT, AWAY and IN in Options and OutputName are replaced by Fill
// just before the run.
struct TOutsideCase {
  std::string What;
  std::string Options;  // for --output-options; OUT is the output folder, AWAY one outside
  std::string OutputName;
  std::string Says;      // in the refusal; empty: converts
  std::string AwayFile;  // written outside when allowed
};

class OutsideFilesTest : public ::testing::Test {
 protected:
  // Each test starts with empty in, o and away folders. Its one input is a copy of the AAC clip in
  // "in", so "the folder of an input" means that folder.
  void SetUp() override {
    fs::create_directories(out.File("in"));
    fs::create_directories(out.File("o"));
    fs::create_directories(out.File("away"));
    source = out.File("in/clip.mkv");
    fs::copy_file(AacClip(), source);
  }
  std::string Fill(std::string text) const {
    for (const auto& [mark, path] : {std::pair{std::string("OUT"), out.File("o")},
                                     std::pair{std::string("AWAY"), out.File("away")},
                                     std::pair{std::string("IN"), out.File("in")}}) {
      // After each replacement the search resumes past the inserted path, so that path is not
      // scanned again for the same mark. For example, "OUT/a.mkv" becomes "<out>/o/a.mkv".
      for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
        text.replace(at, mark.size(), path);
        at += path.size();
      }
    }
    return text;
  }
  TProgramResult Convert(const std::string& options, const std::string& output,
                         bool allow = false) {
    TArgs args = {"--raw", "--output-options", Fill(options), "-o", Fill(output), source};
    // The flag is placed before the other arguments, so it is seen before the output options it
    // governs.
    if (allow) args.insert(args.begin(), "--allow-outside-writes");
    return RunConvert(config.Path(), args);
  }

  TempDir config;
  TempDir out;
  std::string source;
};

TEST_F(OutsideFilesTest, FiltersReadOnlyLocalFilesBesideTheInputs) {
  // A local listener whose request count is checked at the end. A refusal must come before any
  // connection, not after a failed fetch.
  THttpListener server;
  ASSERT_TRUE(server.Listening());
  WriteFile(out.File("in/clip.srt"), "1\n00:00:00,000 --> 00:00:01,500\nhello\n\n");
  WriteFile(out.File("away/other.srt"), "1\n00:00:00,000 --> 00:00:01,500\nhello\n\n");
  std::string url = server.Url("/x.mp4");
  // The filter text's own escaping of ':'.
  std::string escaped;
  // In filter arguments ':' separates options, so the URL's colons are escaped. The expected
  // refusal names the unescaped URL.
  for (char c : url) escaped += c == ':' ? std::string("\\:") : std::string(1, c);
  const std::string code = "vcodec=mpeg4<CRLF>acodec=aac<CRLF>";
  // The first five rows must be refused and the last one must convert. The "IN/../away" row starts
  // with the input folder's text, so only a resolved path can tell it apart.
  const TOutsideCase cases[] = {
      {"a URL", code + "vfilters=movie='" + escaped + "' [m]; [in][m] overlay [out]", "OUT/a.mkv",
       "the filter movie may not open " + url + ": only local files are read", ""},
      {"a URL by its option name",
       code + "vfilters=movie=filename='" + escaped + "'[m];[in][m]overlay", "OUT/b.mkv",
       "the filter movie may not open " + url, ""},
      {"a system file", code + "vfilters=subtitles=/etc/passwd", "OUT/c.mkv",
       "the filter subtitles may not read /etc/passwd: only files in the folder of an input", ""},
      {"a file of another folder", code + "vfilters=subtitles=f=AWAY/other.srt", "OUT/d.mkv",
       "the filter subtitles may not read", ""},
      {"a way out of the input's folder", code + "vfilters=subtitles=IN/../away/other.srt",
       "OUT/e.mkv", "the filter subtitles may not read", ""},
      {"the subtitles beside the input", code + "vfilters=subtitles=IN/clip.srt", "OUT/f.mkv", "",
       ""},
  };
  for (const TOutsideCase& c : cases) {
    SCOPED_TRACE(c.What);
    const TProgramResult r = Convert(c.Options, c.OutputName);
    if (c.Says.empty()) {
      EXPECT_EQ(r.Status, 0) << r.Err;
      EXPECT_TRUE(fs::exists(Fill(c.OutputName)));
    } else {
      EXPECT_EQ(r.Status, 1) << r.Err;
      EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
      // A refused task leaves no output file behind.
      EXPECT_FALSE(fs::exists(Fill(c.OutputName)));
    }
  }
  EXPECT_EQ(server.Requests(), 0);
}

TEST_F(OutsideFilesTest, FilesOutsideTheOutputFolderAreWrittenOnlyWhenAllowed) {
  const std::string code = "vcodec=mpeg4<CRLF>acodec=aac<CRLF>";
  // Each row names a file written into AWAY. It must be refused without the flag and appear with
  // it; passlogfile's file gets "-0.log" appended to the given name.
  const TOutsideCase cases[] = {
      {"playlist segments", code + "f=hls<CRLF>hls_segment_filename=AWAY/seg%d.ts", "OUT/p.m3u8",
       "the muxer would write " + out.File("away/seg0.ts") + " outside the output folder " +
           out.File("o") + " (--allow-outside-writes allows it)",
       "seg0.ts"},
      {"a leg of a tee", code + "f=tee", "OUT/t.mkv|[f=matroska]AWAY/leg.mkv",
       "the tee output would write " + out.File("away/leg.mkv") + " outside the output folder",
       "leg.mkv"},
      {"statistics", code + "vstats_file=AWAY/stats.log", "OUT/v.mkv",
       "vstats_file would write " + out.File("away/stats.log"), "stats.log"},
      {"a filter's log", code + "vfilters=metadata=mode=print:file=AWAY/meta.txt", "OUT/m.mkv",
       "the filter metadata would write " + out.File("away/meta.txt"), "meta.txt"},
      {"a two-pass log", "vcodec=mpeg4<CRLF>acodec=aac<CRLF>pass=1<CRLF>passlogfile=AWAY/log",
       "OUT/l.mkv", "passlogfile would write " + out.File("away/log-0.log"), "log-0.log"},
  };
  for (const TOutsideCase& c : cases) {
    SCOPED_TRACE(c.What);
    TProgramResult r = Convert(c.Options, c.OutputName);
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
    // The refusal comes before the muxer writes anything outside.
    EXPECT_TRUE(fs::is_empty(out.File("away"))) << "nothing written outside";
    r = Convert(c.Options, c.OutputName, true);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_TRUE(fs::exists(out.File("away/" + c.AwayFile)));
    // Both folders are rebuilt empty, so the next case neither finds this case's outside file nor
    // collides with its output name.
    fs::remove_all(out.File("away"));
    fs::create_directories(out.File("away"));
    fs::remove_all(out.File("o"));
    fs::create_directories(out.File("o"));
  }
  // Inside the output folder these need no permission.
  const TProgramResult r =
      Convert(code + "f=hls<CRLF>hls_segment_filename=OUT/seg%d.ts", "OUT/inside.m3u8");
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_TRUE(fs::exists(out.File("o/seg0.ts")));
}

// One tee leg goes into a folder that does not exist. The whole task must fail, with a message
// naming that leg's path and the system error text.
TEST_F(OutsideFilesTest, ATeeWithAFailedLegFails) {
  const TProgramResult r =
      Convert("f=tee<CRLF>vcodec=mpeg4<CRLF>acodec=aac", "OUT/a.mkv|[f=matroska]OUT/missing/b.mkv");
  EXPECT_EQ(r.Status, 1) << r.Err;
  EXPECT_NE(r.Err.find("a file of the output could not be written: " + out.File("o/missing/b.mkv") +
                       ": No such file or directory"),
            std::string::npos)
      << r.Err;
}

}  // namespace
}  // namespace marten::test
