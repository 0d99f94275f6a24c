// Sources of odd width or height through every profile that offers the frame size "as source":
// the encoders take even sides only, so "as source" is the source's size made even, and each
// output's pictures decode, at the even size, with the source's shape.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "CliTestSupport.h"
#include "codec/CodecUtils.h"
#include "profiles/IniFile.h"
#include "profiles/ProfileCatalogue.h"

namespace marten::test {
namespace {

struct TOddClip {
  int Width, Height;
  std::string File() const {
    return MakeMedia(Format("odd-%dx%d.mkv", Width, Height),
                     Format("-f lavfi -i testsrc=size=%dx%d:rate=10:duration=0.5 -f lavfi -i "
                            "sine=duration=0.5:sample_rate=44100 -c:v ffv1 -c:a flac",
                            Width, Height));
  }
};

// The profiles whose frame size list offers "as source".
std::vector<int> AsSourceProfiles() {
  const TIniFile catalogue(std::string(MARTEN_SOURCE_DATA_DIR) + "/" + kFormatFileName);
  std::vector<int> codes;
  for (int code : ProfileCodes()) {
    const std::string sizes = catalogue.ReadString(FormatSection(code), "VideoSize", "");
    if (LowerCase(sizes).find("as source") != std::string::npos) codes.push_back(code);
  }
  return codes;
}

struct TDecoded {
  int Width = 0, Height = 0, Frames = 0;
  double DisplayAspect = 0;
};

// The output's first picture stream as the ffprobe program decodes it.
TDecoded Decode(const std::string& file) {
  std::string text;
  RunCommand(
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "stream=width,height,nb_read_frames,sample_aspect_ratio -of csv=p=0 " +
          ShellQuote(file),
      &text);
  TDecoded d;
  int sarNum = 1, sarDen = 1;
  if (std::sscanf(text.c_str(), "%d,%d,%d:%d,%d", &d.Width, &d.Height, &sarNum, &sarDen,
                  &d.Frames) < 5) {
    std::sscanf(text.c_str(), "%d,%d,N/A,%d", &d.Width, &d.Height, &d.Frames);
  }
  if (d.Height > 0 && sarDen > 0) d.DisplayAspect = double(d.Width) * sarNum / sarDen / d.Height;
  return d;
}

struct TOddCase {
  std::string Name;
  TArgs Args;
  TOddClip Clip;
};

void ExpectConverted(const TOddCase& c) {
  SCOPED_TRACE(c.Name);
  TempDir config, out;
  const TProgramResult r =
      RunConvert(config.Path(), Join(c.Args, {"-q", "-d", out.Path(), c.Clip.File()}));
  ASSERT_EQ(r.Status, 0) << r.Err;
  std::string output;
  for (const auto& e : std::filesystem::directory_iterator(out.Path())) output = e.path();
  const TDecoded d = Decode(output);
  EXPECT_GT(d.Frames, 0) << output;
  EXPECT_EQ(d.Width % 2, 0) << d.Width;
  EXPECT_EQ(d.Height % 2, 0) << d.Height;
  EXPECT_LE(std::abs(d.Width - c.Clip.Width), 1);
  EXPECT_LE(std::abs(d.Height - c.Clip.Height), 1);
  const double shape = double(c.Clip.Width) / c.Clip.Height;
  EXPECT_NEAR(d.DisplayAspect, shape, shape * 0.02) << output;
}

// The cases in shards that ctest runs as tests of their own, so that it spreads them over the
// cores.
constexpr int kShards = 4;

class OddSizeTest : public ::testing::TestWithParam<int> {};

TEST_P(OddSizeTest, EveryProfileThatOffersAsSourceTakesOddSizes) {
  std::vector<TOddCase> cases;
  for (int code : AsSourceProfiles()) {
    cases.push_back({"profile " + std::to_string(code),
                     {"-p", std::to_string(code), "--size", "as-source"},
                     {97, 65}});
  }
  ASSERT_GE(cases.size(), 29u);
  // The profile whose own setting is "as source", in every fit and with one side odd at a time.
  for (const char* fit : {"full", "lbox", "pan", "center"}) {
    for (const TOddClip clip : {TOddClip{97, 65}, TOddClip{96, 65}, TOddClip{97, 64}}) {
      cases.push_back({Format("profile 2500, fit %s, %dx%d", fit, clip.Width, clip.Height),
                       {"-p", "2500", "--fit", fit},
                       clip});
    }
  }
  for (size_t i = static_cast<size_t>(GetParam()); i < cases.size(); i += kShards) {
    ExpectConverted(cases[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, OddSizeTest, ::testing::Range(0, kShards),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Shard" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace marten::test
