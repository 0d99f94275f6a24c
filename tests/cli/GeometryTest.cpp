// Picture geometry through marten-convert: sources of every common shape (wide films, phone clips
// recorded turned, anamorphic DV) go through every fit mode into a 4:3 device frame and a DVD.
// The test pattern is a grey picture with a white square in its middle and a white mark near
// its upright top-left corner; each output's first picture is measured: the square must stay
// square as the output's display aspect shows it, the picture area must keep the source's shape
// (or fill the frame for pan and scan), the mark must be at the top left, and a DVD must say 4:3
// or 16:9.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>

#include "CliTestSupport.h"
#include "codec/CodecLoader.h"
#include "codec/CodecUtils.h"
#include "codec/FFmpeg.h"
#include "probe/MediaProbe.h"

namespace marten::test {
namespace {

struct TClip {
  const char* Name;
  int Width, Height;  // stored
  int SarNum, SarDen;
  int Rotation;       // clockwise turn that shows it upright
  const char* Rate;   // pictures per second
  const char* Codec;  // ffmpeg arguments after the picture filter
  const char* Extension;
  int CropSides = 0;  // --crop of the left and right sides
};

const TClip kClips[] = {
    {"4x3", 320, 240, 1, 1, 0, "10", "-c:v mpeg4", "mkv"},
    {"16x9", 320, 180, 1, 1, 0, "10", "-c:v mpeg4", "mkv"},
    {"235x100", 376, 160, 1, 1, 0, "10", "-c:v mpeg4", "mkv"},
    {"9x16", 180, 320, 1, 1, 0, "10", "-c:v mpeg4", "mkv"},
    {"1x1", 240, 240, 1, 1, 0, "10", "-c:v mpeg4", "mkv"},
    {"dv-pal-4x3", 720, 576, 16, 15, 0, "25", "-c:v dvvideo -pix_fmt yuv420p -aspect 4:3", "dv"},
    {"dv-pal-16x9", 720, 576, 64, 45, 0, "25", "-c:v dvvideo -pix_fmt yuv420p -aspect 16:9", "dv"},
    {"dv-ntsc-4x3", 720, 480, 8, 9, 0, "30000/1001", "-c:v dvvideo -pix_fmt yuv411p -aspect 4:3",
     "dv"},
    {"turned90", 320, 180, 1, 1, 90, "10", "-c:v mpeg4", "mp4"},
    {"turned180", 320, 180, 1, 1, 180, "10", "-c:v mpeg4", "mp4"},
    {"turned270", 320, 180, 1, 1, 270, "10", "-c:v mpeg4", "mp4"},
    // 220x180 of a 16:9 picture are left, as 880x720 of 1280x720.
    {"16x9-cropped", 320, 180, 1, 1, 0, "10", "-c:v mpeg4", "mkv", 50},
};

// ctest names a row by what gtest prints of its parameter.
void PrintTo(const TClip& clip, std::ostream* out) {
  *out << clip.Name;
}

struct TTarget {
  const char* Name;
  const char* Profile;
  const char* Size;
  bool Disc;  // 4:3 or 16:9 only
};

const TTarget kTargets[] = {
    {"ipod320", "0", "320x240", false},
    {"mp4-640", "2602", "640x480", false},
    {"dvd-pal", "2201", "720x576", true},
};

const char* const kFits[] = {"full", "lbox", "pan", "center"};

struct TRect {
  int X0, Y0, X1, Y1;
};

// A rectangle of the upright picture in stored pixels.
TRect Stored(const TClip& c, TRect up) {
  const bool turned = c.Rotation == 90 || c.Rotation == 270;
  const int uw = turned ? c.Height : c.Width;
  const int uh = turned ? c.Width : c.Height;
  switch (c.Rotation) {
    case 90:
      return {up.Y0, uw - up.X1, up.Y1, uw - up.X0};
    case 180:
      return {c.Width - up.X1, c.Height - up.Y1, c.Width - up.X0, c.Height - up.Y0};
    case 270:
      return {uh - up.Y1, up.X0, uh - up.Y0, up.X1};
    default:
      return up;
  }
}

std::string Box(TRect r) {
  return Format("drawbox=x=%d:y=%d:w=%d:h=%d:color=white:t=fill", r.X0, r.Y0, r.X1 - r.X0,
                r.Y1 - r.Y0);
}

// The clip: grey, a white square of half the shorter side (in display terms) in the middle, and
// the mark. Turned clips have square pixels.
std::string MakeClip(const TClip& c) {
  const bool turned = c.Rotation == 90 || c.Rotation == 270;
  const int uw = turned ? c.Height : c.Width;
  const int uh = turned ? c.Width : c.Height;
  const double sar = double(c.SarNum) / c.SarDen;
  const double side = std::min(uw * sar, double(uh)) / 2;  // display units (rows)
  const int sideWidth = 2 * int(std::lround(side / sar / 2));
  const int sideHeight = 2 * int(std::lround(side / 2));
  const TRect square{(uw - sideWidth) / 2, (uh - sideHeight) / 2, (uw + sideWidth) / 2,
                     (uh + sideHeight) / 2};
  const TRect mark{uw / 10, uh / 10, uw / 5, uh / 5};
  const std::string filter =
      Format("color=c=0x808080:size=%dx%d:rate=%s:duration=0.3,", c.Width, c.Height, c.Rate) +
      Box(Stored(c, square)) + "," + Box(Stored(c, mark)) +
      Format(",setsar=%d/%d", c.SarNum, c.SarDen);
  const std::string name = std::string("geometry-") + c.Name + "." + c.Extension;
  const std::string args = "-f lavfi -i " + ShellQuote(filter) + " " + c.Codec;
  return c.Rotation ? MakeTurnedMedia(name, args, c.Rotation) : MakeMedia(name, args);
}

struct TPicture {
  int Width = 0, Height = 0;
  double Sar = 1;
  std::string Luma;  // Width x Height bytes
  int At(int x, int y) const { return static_cast<uint8_t>(Luma[size_t(y) * Width + x]); }
};

// The first picture of a file's picture stream, as stored, and the stream's pixel shape.
TPicture FirstPicture(const std::string& file) {
  TPicture p;
  TMediaProbe probe;
  if (!probe.LoadFile(file)) return p;
  AVFormatContext* ic = probe.FormatContext();
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    AVStream* st = ic->streams[i];
    if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    p.Width = st->codecpar->width;
    p.Height = st->codecpar->height;
    const AVRational sar = av_guess_sample_aspect_ratio(ic, st, nullptr);
    if (sar.num > 0) p.Sar = av_q2d(sar);
    break;
  }
  RunCommand("ffmpeg -nostdin -v error -noautorotate -i " + ShellQuote(file) +
                 " -frames:v 1 -f rawvideo -pix_fmt gray -",
             &p.Luma);
  if (p.Luma.size() != size_t(p.Width) * p.Height) p.Luma.clear();
  return p;
}

// Where a run of samples first and last reaches a level, to a fraction of a sample (the picture's
// edges count as crossings).
struct TSpan {
  double First = 0, Last = 0;
  double Length() const { return Last - First; }
};

TSpan SpanAbove(const std::vector<int>& v, double level) {
  TSpan s;
  const int n = static_cast<int>(v.size());
  int i = 0;
  while (i < n && v[i] < level) ++i;
  s.First = i == 0 ? -0.5 : i == n ? n : i - 1 + (level - v[i - 1]) / double(v[i] - v[i - 1]);
  int j = n - 1;
  while (j >= 0 && v[j] < level) --j;
  s.Last = j == n - 1 ? n - 0.5 : j < 0 ? -1 : j + (v[j] - level) / double(v[j] - v[j + 1]);
  return s;
}

std::vector<int> Row(const TPicture& p, int y) {
  std::vector<int> v(p.Width);
  for (int x = 0; x < p.Width; ++x) v[x] = p.At(x, y);
  return v;
}

std::vector<int> Column(const TPicture& p, int x) {
  std::vector<int> v(p.Height);
  for (int y = 0; y < p.Height; ++y) v[y] = p.At(x, y);
  return v;
}

constexpr double kPictureLevel = 70;  // between black pads and the grey picture
constexpr double kSquareLevel = 185;  // between grey and white

// The display aspects a DVD carries, the nearer to a shape.
double NearestDiscAspect(double shape) {
  return std::abs(std::log(shape / (16.0 / 9))) < std::abs(std::log(shape / (4.0 / 3))) ? 16.0 / 9
                                                                                        : 4.0 / 3;
}

// One test per source shape, so that ctest spreads them over the cores.
class GeometryTest : public ::testing::TestWithParam<TClip> {};

TEST_P(GeometryTest, TheSourceShapeKeepsItsShapeInEveryFitAndFrame) {
  const TClip& clip = GetParam();
  ASSERT_TRUE(CodecLoader::LoadSet(ProbeLibraries()));
  TempDir config;
  TempDir out;
  ASSERT_EQ(RunConvert(config.Path(), {"--list-profiles"}).Status, 0);  // the first start

  struct TCase {
    const TClip* Clip;
    const TTarget* Target;
    const char* Fit;
    std::string Source, Output;
    TProgramResult Result;
  };
  std::vector<TCase> cases;
  const std::string source = MakeClip(clip);
  ASSERT_FALSE(source.empty()) << clip.Name;
  for (const TTarget& target : kTargets) {
    for (const char* fit : kFits) {
      cases.push_back({&clip,
                       &target,
                       fit,
                       source,
                       out.File(Format("%s-%s-%s.%s", clip.Name, target.Name, fit,
                                       target.Disc ? "mpg" : "mp4")),
                       {}});
    }
  }
  for (TCase& c : cases) {
    std::vector<std::string> args = {"-p",  c.Target->Profile, "--size", c.Target->Size, "--fit",
                                     c.Fit, "--quiet",         "-o",     c.Output};
    if (c.Clip->CropSides) {
      args.insert(args.end(),
                  {"--crop", Format("0,0,%d,%d", c.Clip->CropSides, c.Clip->CropSides)});
    }
    args.push_back(c.Source);
    c.Result = RunConvert(config.Path(), args);
  }

  for (const TCase& c : cases) {
    SCOPED_TRACE(Format("%s into %s, fit %s", c.Clip->Name, c.Target->Name, c.Fit));
    ASSERT_EQ(c.Result.Status, 0) << c.Result.Err;
    // What the source shows: the pixels' shape as its file tells it, turned upright.
    const TPicture source = FirstPicture(c.Source);
    const bool turned = c.Clip->Rotation == 90 || c.Clip->Rotation == 270;
    const double sourceSar = turned ? 1 / source.Sar : source.Sar;
    const int shownWidth = source.Width - 2 * c.Clip->CropSides;
    const double sourceShape =
        turned ? sourceSar * source.Height / shownWidth : sourceSar * shownWidth / source.Height;
    const TPicture p = FirstPicture(c.Output);
    ASSERT_FALSE(p.Luma.empty()) << c.Output;
    const double frameShape = p.Sar * p.Width / p.Height;
    const std::string fit = c.Fit;

    // The frame says the shape it is shown in: the source's for a full frame that can carry
    // it, else square pixels, on a DVD the nearer of 4:3 and 16:9.
    double expectedFrame = fit == "full" ? sourceShape : 4.0 / 3;
    if (c.Target->Disc) expectedFrame = NearestDiscAspect(sourceShape);
    EXPECT_NEAR(frameShape / expectedFrame, 1, 0.01) << "frame shape " << frameShape;

    // The picture area (between pads) keeps the source's shape; pan and scan fills the frame.
    const TSpan across = SpanAbove(Row(p, p.Height / 2), kPictureLevel);
    const TSpan down = SpanAbove(Column(p, p.Width / 2), kPictureLevel);
    const double areaShape = across.Length() * p.Sar / down.Length();
    EXPECT_NEAR(areaShape / (fit == "pan" ? frameShape : sourceShape), 1, 0.02)
        << "picture area " << across.Length() << "x" << down.Length();

    // The square stays square.
    const TSpan squareAcross = SpanAbove(Row(p, p.Height / 2), kSquareLevel);
    const TSpan squareDown = SpanAbove(Column(p, p.Width / 2), kSquareLevel);
    const double squareShape = squareAcross.Length() * p.Sar / squareDown.Length();
    EXPECT_NEAR(squareShape, 1, 0.02)
        << "square " << squareAcross.Length() << "x" << squareDown.Length();

    // Upright: the mark is at the picture area's top left, not at another corner (where the crop
    // or the pan leaves it).
    if (fit != "pan" && !c.Clip->CropSides) {
      auto at = [&](double fx, double fy) {
        return p.At(int(across.First + fx * across.Length()), int(down.First + fy * down.Length()));
      };
      EXPECT_GT(at(0.15, 0.15), kSquareLevel);
      EXPECT_LT(at(0.85, 0.15), kSquareLevel);
      EXPECT_LT(at(0.15, 0.85), kSquareLevel);
      EXPECT_LT(at(0.85, 0.85), kSquareLevel);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, GeometryTest, ::testing::ValuesIn(kClips),
                         [](const ::testing::TestParamInfo<TClip>& info) {
                           std::string name = info.param.Name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace marten::test
