// The picture path through whole jobs: scaling, filter chains, frame-rate synchronisation,
// deinterlacing, size changes in the input and the statistics file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>

#include "EngineTestSupport.h"

namespace marten::test {
namespace {

class PicturePathTest : public ConvertTest {
 protected:
  // The dup= and drop= counts of the final report.
  std::pair<int, int> DupDrop() const {
    std::smatch m;
    int dup = 0, drop = 0;
    for (const std::string& line : log.Lines()) {
      if (std::regex_search(line, m, std::regex(" dup=(\\d+) drop=(\\d+)"))) {
        dup = std::stoi(m[1]);
        drop = std::stoi(m[2]);
      }
    }
    return {dup, drop};
  }
};

// A grey 720x576 picture with a white stripe over its 20 left columns.
std::string StripedPal() {
  return MakeMedia("engine-striped-pal.mkv",
                   "-f lavfi -i color=c=0xC8C8C8:s=720x576:r=25 -vf "
                   "drawbox=x=0:y=0:w=20:h=576:color=white:t=fill -frames:v 5 -c:v ffv1");
}

// Mean luma of a column band over the picture's middle rows.
double ColumnLuma(const AVFrame* f, int x0, int x1) {
  double sum = 0;
  int n = 0;
  for (int y = f->height / 4; y < f->height * 3 / 4; ++y) {
    for (int x = x0; x < x1; ++x, ++n) sum += Luma(f, x, y);
  }
  return sum / n;
}

TEST_F(PicturePathTest, ScaledAndConvertedToTheEncodersFormat) {
  const std::string out = dir.File("small.avi");
  ASSERT_EQ(Convert(H264AacMp4(), out,
                    {{"vcodec", "mjpeg"}, {"s", "80x60"}, {"an", "1"}, {"qscale", "3"}}),
            "");
  const TMediaSummary summary = Summarize(out);
  const TStreamSummary* v = summary.First(AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->codec, AV_CODEC_ID_MJPEG);
  EXPECT_EQ(v->width, 80);
  EXPECT_EQ(v->height, 60);
  EXPECT_EQ(v->packets, 100);
}

TEST_F(PicturePathTest, LetterboxChainsPutTheBarsBesideThePicture) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> options;
  } cases[] = {
      // Fit 720x576 into 320x240: scaled to 300x240, padded by 10 columns each side.
      {"pad", {{"s", "300x240"}, {"aspect", "300:240"}, {"vf", "pad=320:240:10:0"}}},
      // The same with the 20 striped columns cropped away (and the other sides by 20 and 16)
      // in the chain alone, and with the crop bands that the converter sets as well.
      {"chain", {{"vf", "crop=20:16:680:544,scale=300:240,pad=320:240:10:0"}}},
      {"bands+chain",
       {{"croptop", "16"},
        {"cropbottom", "16"},
        {"cropleft", "20"},
        {"cropright", "20"},
        {"vf", "crop=20:16:680:544,scale=300:240,pad=320:240:10:0"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    job.ResetJob();
    auto options = c.options;
    options.insert(options.end(), {{"vcodec", "mpeg4"}, {"qscale", "2"}});
    const std::string out = dir.File(std::string(c.name) + ".mkv");
    ASSERT_EQ(Convert(StripedPal(), out, options), "");
    const std::vector<AVFramePtr> frames = DecodeVideo(out);
    ASSERT_EQ(frames.size(), 5u);
    const AVFrame* f = frames[2].get();
    ASSERT_EQ(f->width, 320);
    ASSERT_EQ(f->height, 240);
    EXPECT_LT(ColumnLuma(f, 0, 8), 24);      // left bar
    EXPECT_LT(ColumnLuma(f, 312, 320), 24);  // right bar
    EXPECT_NEAR(ColumnLuma(f, 100, 200), 188, 6);
    const double edge = ColumnLuma(f, 12, 16);  // the stripe shows unless cropped
    if (std::string(c.name) == "pad") {
      EXPECT_GT(edge, 215);
    } else {
      EXPECT_NEAR(edge, 188, 8);
    }
  }
}

TEST_F(PicturePathTest, AFilterTextThatDoesNotParseStopsTheStart) {
  EXPECT_EQ(Convert(H264AacMp4(), dir.File("x.mkv"), {{"vcodec", "mpeg4"}, {"vf", "pad,[in"}}),
            "Error opening filters!");
  // A text that parses but cannot be set up gives the library's reason.
  job.ResetJob();
  const std::string error =
      Convert(H264AacMp4(), dir.File("y.mkv"), {{"vcodec", "mpeg4"}, {"vf", "pad=8:8"}});
  EXPECT_EQ(error.rfind("Error opening filters: ", 0), 0u) << error;
  EXPECT_GT(error.size(), std::string("Error opening filters: ").size());
  EXPECT_FALSE(FileExists(dir.File("y.mkv")));
}

TEST_F(PicturePathTest, FramesDuplicatedAtAJumpForAConstantRateOnly) {
  // 50 frames at 25 frames/s; from frame 25 on every time is 3 frames later.
  const std::string jump = MakeMedia("engine-jump50.mkv",
                                     "-f lavfi -i testsrc=size=160x120:rate=25 -frames:v 50 "
                                     "-vf 'setpts=PTS+gte(N\\,25)*3/(25*TB)' "
                                     "-fps_mode passthrough -c:v mpeg4");
  // The three frames of the jump keep showing the picture before it.
  ASSERT_EQ(Convert(jump, dir.File("cfr.avi"), {{"vcodec", "mpeg4"}, {"v", "3"}}), "");
  EXPECT_EQ(DupDrop(), std::make_pair(3, 0));
  EXPECT_EQ(log.Count("*** 3 dup!"), 1);
  EXPECT_EQ(Summarize(dir.File("cfr.avi")).First(AVMEDIA_TYPE_VIDEO)->packets, 53);
  // Matroska keeps variable rates: the sync position moves on instead.
  job.ResetJob();
  log.Clear();
  ASSERT_EQ(Convert(jump, dir.File("vfr.mkv"), {{"vcodec", "mpeg4"}}), "");
  EXPECT_EQ(DupDrop(), std::make_pair(0, 0));
  EXPECT_EQ(Summarize(dir.File("vfr.mkv")).First(AVMEDIA_TYPE_VIDEO)->packets, 50);
}

// A source whose pictures carry their own number in ten bars (white for a set bit).
std::string CounterSource(const std::string& name, const std::string& rate,
                          const std::string& codecArgs) {
  return MakeMedia(name, "-f lavfi -i \"color=c=black:s=200x16:r=" + rate +
                             ":d=3,format=yuv420p,"
                             "geq=lum='if(bitand(N\\,pow(2\\,floor(X/20)))\\,235\\,16)'"
                             ":cb=128:cr=128\" " +
                             codecArgs);
}

std::vector<int> PictureNumbers(const std::string& path) {
  std::vector<int> numbers;
  for (const AVFramePtr& f : DecodeVideo(path)) {
    int n = 0;
    for (int bit = 0; bit < 10; ++bit) {
      if (Luma(f.get(), bit * 20 + 10, 8) > 128) n |= 1 << bit;
    }
    numbers.push_back(n);
  }
  return numbers;
}

// A rate conversion shows in each output frame the picture on the screen at about its time, not
// the next one early. Raising the rate, the pictures are those the ffmpeg program shows; lowering
// it, the ffmpeg program keeps pictures for a frame or two after their time before it leaves one
// out, while here each frame shows a picture from within one frame of its time.
TEST_F(PicturePathTest, RateConversionShowsEachPictureAtItsTime) {
  const struct {
    const char* name;
    const char* sourceRate;
    const char* sourceArgs;
    const char* outputRate;
    bool sameAsFfmpeg;
  } cases[] = {
      {"24-to-29.97.mp4", "24", "-c:v mpeg4 -q:v 2", "30000/1001", true},
      {"24-to-29.97.mkv", "24", "-c:v mpeg4 -q:v 2", "30000/1001", true},
      {"25-to-50.mp4", "25", "-c:v mpeg4 -q:v 2", "50", true},
      {"25-to-30.mp4", "25", "-c:v mpeg4 -q:v 2", "30", true},
      {"30-to-24.mp4", "30", "-c:v mpeg4 -q:v 2", "24", false},
      {"50-to-25.mkv", "50", "-c:v mpeg4 -q:v 2", "25", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    job.ResetJob();
    const std::string source =
        CounterSource(std::string("engine-counter-") + c.name, c.sourceRate, c.sourceArgs);
    const std::string ours = dir.File("ours.mp4");
    const std::string theirs = dir.File("theirs.mp4");
    ASSERT_EQ(Convert(source, ours, {{"vcodec", "mpeg4"}, {"r", c.outputRate}, {"qscale", "2"}}),
              "");
    ASSERT_EQ(RunCommand("ffmpeg -y -v error -i " + ShellQuote(source) + " -r " + c.outputRate +
                         " -c:v mpeg4 -q:v 2 " + ShellQuote(theirs)),
              0);
    const std::vector<int> shown = PictureNumbers(ours);
    const std::vector<int> reference = PictureNumbers(theirs);
    if (c.sameAsFfmpeg) {
      EXPECT_EQ(shown, reference);
      continue;
    }
    const AVRational rate = av_d2q(std::stod(c.outputRate), 100000);
    EXPECT_NEAR(double(shown.size()), 3 * av_q2d(rate), 1);
    for (size_t k = 0; k < shown.size(); ++k) {
      const double frameTime = k / av_q2d(rate);
      EXPECT_NEAR(shown[k] / std::stod(c.sourceRate), frameTime, 1 / av_q2d(rate)) << "frame " << k;
      if (k > 0) {
        EXPECT_GE(shown[k], shown[k - 1]);
      }
    }
  }
}

TEST_F(PicturePathTest, FramesDroppedWhenTheOutputRateIsLower) {
  const std::string fast =
      MakeMedia("engine-50fps.mkv", "-f lavfi -i testsrc=size=160x120:rate=50 -t 2 -c:v mpeg4");
  ASSERT_EQ(Convert(fast, dir.File("25.avi"), {{"vcodec", "mpeg4"}, {"r", "25"}, {"v", "3"}}), "");
  const auto [dup, drop] = DupDrop();
  const int written = Summarize(dir.File("25.avi")).First(AVMEDIA_TYPE_VIDEO)->packets;
  EXPECT_EQ(dup, 0);
  EXPECT_EQ(written + drop, 100);
  EXPECT_NEAR(written, 50, 2);
  EXPECT_EQ(log.Count("*** drop!"), drop);
}

TEST_F(PicturePathTest, DeinterlacedPicturesRebuildTheOddLines) {
  // Lines alternate between luma 16 and 235.
  const std::string striped =
      MakeMedia("engine-fields.nut",
                "-f lavfi -i nullsrc=s=64x48:r=25 -vf "
                "geq=lum='if(mod(Y\\,2)\\,235\\,16)':cb=128:cr=128,format=yuv420p -frames:v 3 "
                "-c:v rawvideo");
  ASSERT_EQ(
      Convert(striped, dir.File("progressive.nut"), {{"vcodec", "rawvideo"}, {"deinterlace", "1"}}),
      "");
  const std::vector<AVFramePtr> frames = DecodeVideo(dir.File("progressive.nut"));
  ASSERT_EQ(frames.size(), 3u);
  const AVFrame* f = frames[1].get();
  EXPECT_EQ(Luma(f, 10, 10), 16);
  // Inside, the kernel takes the odd field away: (-235 + 4 * 16 + 2 * 235 + 4 * 16 - 235 + 4) >> 3
  EXPECT_EQ(Luma(f, 10, 11), 16);
  // Row 1 repeats row 0 above it: (-16 + 4 * 16 + 2 * 235 + 4 * 16 - 235 + 4) >> 3
  EXPECT_EQ(Luma(f, 10, 1), 43);
  // The last row repeats itself below: (-235 + 4 * 16 + 2 * 235 + 4 * 235 - 235 + 4) >> 3
  EXPECT_EQ(Luma(f, 10, 47), 126);
}

// Filters that change the rate or the time base give as many pictures, over as long a time, as
// the ffmpeg program makes with the same filter text (without a rate asked for, the encoder
// takes the filters' rate, as there).
TEST_F(PicturePathTest, FiltersThatChangeTimeKeepIt) {
  const std::string source = MakeMedia("engine-10s-25fps.mkv",
                                       "-f lavfi -i testsrc=size=96x72:rate=25 -t 10 -c:v libx264 "
                                       "-preset ultrafast");
  for (const char* filter : {"yadif", "yadif=mode=1", "fps=10", "setpts=0.5*PTS",
                             "framerate=fps=50", "fps=10,setpts=2*PTS"}) {
    for (const char* container : {"mp4", "mkv"}) {
      SCOPED_TRACE(std::string(filter) + " " + container);
      job.ResetJob();
      const std::string ours = dir.File(std::string("ours.") + container);
      const std::string theirs = dir.File(std::string("theirs.") + container);
      ASSERT_EQ(Convert(source, ours, {{"vcodec", "mpeg4"}, {"vf", filter}}), "");
      ASSERT_EQ(RunCommand("ffmpeg -y -v error -i " + ShellQuote(source) + " -vf " +
                           ShellQuote(filter) + " -c:v mpeg4 " + ShellQuote(theirs)),
                0);
      const TMediaSummary oursSummary = Summarize(ours);
      const TMediaSummary theirsSummary = Summarize(theirs);
      const TStreamSummary* a = oursSummary.First(AVMEDIA_TYPE_VIDEO);
      const TStreamSummary* b = theirsSummary.First(AVMEDIA_TYPE_VIDEO);
      ASSERT_TRUE(a && b);
      EXPECT_NEAR(a->packets, b->packets, 2);
      EXPECT_NEAR(a->Duration(), b->Duration(), 0.21);  // two pictures at 10 per second
    }
  }
}

TEST_F(PicturePathTest, PictureSizeChangeInTheInput) {
  // An MPEG-TS of 640x480 pictures followed by 320x240 ones.
  const std::string big = MakeMedia(
      "engine-640.ts", "-f lavfi -i testsrc=size=640x480:rate=25 -t 1 -c:v mpeg2video -q:v 4");
  const std::string small =
      MakeMedia("engine-320.ts",
                "-f lavfi -i testsrc=size=320x240:rate=25 -t 1 -c:v mpeg2video -q:v 4 "
                "-output_ts_offset 1");
  const std::string both = dir.File("both.ts");
  WriteFile(both, ReadFile(big) + ReadFile(small));
  // Cropped (so scaled from the start), and not scaled until the change: both go on with a
  // scaler made for the new size.
  const struct {
    const char* croptop;
    int height;
  } cases[] = {{"8", 472}, {"0", 480}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.croptop);
    job.ResetJob();
    log.Clear();
    ASSERT_EQ(Convert(both, dir.File("out.mkv"), {{"vcodec", "mpeg4"}, {"croptop", c.croptop}}),
              "");
    EXPECT_EQ(log.Count("Input Stream #0.0 frame size changed to 320x240, yuv420p"), 1);
    const TMediaSummary summary = Summarize(dir.File("out.mkv"));
    const TStreamSummary* v = summary.First(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->width, 640);
    EXPECT_EQ(v->height, c.height);
    EXPECT_NEAR(v->packets, 50, 1);
  }
}

// Luma PSNR in dB of two pictures of one size (99 when they are equal).
double LumaPsnr(const AVFrame* a, const AVFrame* b) {
  double error = 0;
  for (int y = 0; y < a->height; ++y) {
    for (int x = 0; x < a->width; ++x) {
      const double d = Luma(a, x, y) - Luma(b, x, y);
      error += d * d;
    }
  }
  error /= double(a->width) * a->height * 255.0 * 255.0;
  return error > 0 ? -10 * std::log10(error) : 99;
}

// With a filter text, pictures of a new size get filters made for it, ending in the size the
// encoder has: the same pictures as the ffmpeg program makes from the same text (it scales to
// the first size too). They used to be garbage, read from outside the pictures.
TEST_F(PicturePathTest, PictureSizeChangeThroughAFilterText) {
  const std::string big = MakeMedia(
      "engine-640-q2.ts", "-f lavfi -i testsrc=size=640x480:rate=25 -t 1 -c:v mpeg2video -q:v 2");
  const std::string small =
      MakeMedia("engine-320-q2.ts",
                "-f lavfi -i testsrc=size=320x240:rate=25 -t 1 -c:v mpeg2video -q:v 2 "
                "-output_ts_offset 1");
  const std::string both = dir.File("both.ts");
  WriteFile(both, ReadFile(big) + ReadFile(small));
  for (const char* filter : {"pad=iw+32:ih+24:16:12:black,scale=320:240", "hflip,scale=iw/2:ih/2",
                             "crop=w=iw-16:h=ih-16:x=8:y=8"}) {
    SCOPED_TRACE(filter);
    job.ResetJob();
    log.Clear();
    const std::string ours = dir.File("ours.mkv");
    const std::string theirs = dir.File("theirs.mkv");
    ASSERT_EQ(Convert(both, ours, {{"vcodec", "ffv1"}, {"vf", filter}}), "");
    EXPECT_EQ(log.Count("Input Stream #0.0 frame size changed to 320x240, yuv420p"), 1);
    ASSERT_EQ(RunCommand("ffmpeg -y -v error -i " + ShellQuote(both) + " -vf " +
                         ShellQuote(filter) + " -c:v ffv1 " + ShellQuote(theirs)),
              0);
    const std::vector<AVFramePtr> a = DecodeVideo(ours);
    const std::vector<AVFramePtr> b = DecodeVideo(theirs);
    ASSERT_EQ(a.size(), b.size());
    double worst = 99;
    for (size_t i = 0; i < a.size(); ++i) {
      ASSERT_EQ(a[i]->width, b[i]->width);
      ASSERT_EQ(a[i]->height, b[i]->height);
      worst = std::min(worst, LumaPsnr(a[i].get(), b[i].get()));
    }
    EXPECT_GT(worst, 30);
  }
}

TEST_F(PicturePathTest, StatisticsFileHasALinePerEncodedFrame) {
  const std::string stats = dir.File("stats.log");
  ASSERT_EQ(Convert(H264AacMp4(), dir.File("s.avi"),
                    {{"vcodec", "mpeg4"}, {"an", "1"}, {"psnr", "1"}, {"vstats_file", stats}}),
            "");
  std::vector<std::string> lines;
  std::istringstream in(ReadFile(stats));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 100u);
  const std::regex format(
      "frame= +\\d+ q= +\\d+\\.\\d PSNR= +\\d+\\.\\d\\d f_size= +\\d+ s_size= +\\d+kB "
      "time= \\d+\\.\\d{3} br= +\\d+\\.\\dkbits/s avg_br= +\\d+\\.\\dkbits/s type= [IPB]");
  for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, format)) << line;
  EXPECT_EQ(lines[0].substr(0, 12), "frame=     1");
  EXPECT_NE(lines[0].find("type= I"), std::string::npos);
  // A file that cannot be made ends the job at the first line.
  job.ResetJob();
  const std::string nowhere = dir.File("missing/stats.log");
  EXPECT_EQ(Convert(H264AacMp4(), dir.File("t.avi"),
                    {{"vcodec", "mpeg4"}, {"an", "1"}, {"vstats_file", nowhere}}),
            "fopen fail: " + nowhere + "; the partial output is " + dir.File("t.avi"));
}

TEST_F(PicturePathTest, QualityFigureIsTheEncodersQuantiser) {
  // x264 tells its quantiser as a signed lambda (-1 for the pictures of its flush); read unsigned
  // the progress showed q=36398028.0.
  std::vector<float> seen;
  job.OnProgress = [&](TCustomTranscodeJob*, const TJobProgress& p) { seen.push_back(p.quality); };
  const std::string stats = dir.File("x264.log");
  ASSERT_EQ(Convert(H264AacMp4(), dir.File("q.mp4"),
                    {{"vcodec", "libx264"}, {"an", "1"}, {"vstats_file", stats}}),
            "");
  ASSERT_FALSE(seen.empty());
  for (const float q : seen) {
    EXPECT_GE(q, -1);
    EXPECT_LE(q, 69);
  }
  std::istringstream in(ReadFile(stats));
  const std::regex figure("q= +(-?\\d+\\.\\d) ");
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(line, m, figure)) << line;
    EXPECT_GE(std::stod(m[1]), -1) << line;
    EXPECT_LE(std::stod(m[1]), 69) << line;
  }
}

}  // namespace
}  // namespace marten::test
