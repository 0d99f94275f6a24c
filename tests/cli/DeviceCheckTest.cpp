// marten-convert holds every output of a profile against its device's limits: a line after the
// file, a field of the --json end event, and with --strict a misfit is a failure. Raw
// conversions are not checked.
#include <gtest/gtest.h>

#include "CliTestSupport.h"

namespace marten::test {
namespace {

struct TCheckCase {
  const char* Name;
  TArgs Args;
  int Status;
  const char* OutLine;  // a line the standard output must hold, "" for none
  const char* ErrPart;  // a text the standard error must hold, "" for none
  const char* JsonPart;
  bool SizeBroken;  // the report names the frame size as broken
};

TEST(DeviceCheck, OutputsAreCheckedAgainstTheirDevice) {
  const std::string source = AacClip();
  ASSERT_FALSE(source.empty());
  TempDir config;
  TempDir out;
  const TCheckCase cases[] = {
      {"fits", {"-p", "1"}, 0,
       "fits iPod Video: H.264 Constrained Baseline 1.3, 320x240, 29.97 fps, ", "", "", false},
      {"misfit shown", {"-p", "1", "--size", "640x480"}, 0, "does not fit iPod Video: ", "", "",
       true},
      {"misfit strict", {"-p", "1", "--size", "640x480", "--strict"}, 1, "",
       "does not fit iPod Video: ", "", true},
      {"fits strict", {"-p", "1", "--strict"}, 0, "fits iPod Video: ", "", "", false},
      {"json", {"-p", "1", "--json"}, 0, "", "",
       "\"device\":{\"name\":\"iPod Video\",\"fits\":true,\"text\":\"fits iPod Video: ",
       false},
      {"json misfit", {"-p", "1", "--json", "--size", "640x480"}, 0, "", "",
       "\"fits\":false,\"text\":\"does not fit iPod Video: ", true},
      {"raw", {"--raw", "--output-options", "vcodec=mpeg4<CRLF>acodec=aac"}, 0, "", "", "", false},
  };
  int n = 0;
  for (const TCheckCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string output = out.File("out" + std::to_string(n++) + ".mp4");
    const TProgramResult r =
        RunConvert(config.Path(), Join(c.Args, {"-o", output, source}));
    EXPECT_EQ(r.Status, c.Status) << r.Out << r.Err;
    EXPECT_TRUE(FileExists(output));
    if (*c.OutLine) {
      EXPECT_NE(r.Out.find("\n" + std::string(c.OutLine)), std::string::npos) << r.Out;
    } else if (!*c.JsonPart) {
      EXPECT_EQ(r.Out.find("fit"), std::string::npos) << r.Out;
    }
    if (*c.ErrPart) {
      EXPECT_NE(r.Err.find(c.ErrPart), std::string::npos) << r.Err;
    }
    if (*c.JsonPart) {
      EXPECT_NE(r.Out.find(c.JsonPart), std::string::npos) << r.Out;
    }
    if (c.SizeBroken) {
      EXPECT_NE((r.Out + r.Err).find("size 640x480 > 320x240"), std::string::npos);
    }
  }
  EXPECT_EQ(RunConvert(config.Path(), {"--raw", "--strict", "-o", out.File("x.mp4"), source})
                .Status,
            2);
}

}  // namespace
}  // namespace marten::test
