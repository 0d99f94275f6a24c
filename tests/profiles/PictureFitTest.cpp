/*
 * Tests the geometry that fits a source picture into an output frame. Ratios are reduced
 * fractions. Letterbox and center padding add rows or columns, and pan-and-scan cuts them, always
 * measured on the displayed shape, where the sample aspect stretches the stored pixels. The
 * output's allowed display aspects come from OutputDisplayAspects, and FitPicture picks among them
 * and builds the filter string.
 */
#include <gtest/gtest.h>

#include "profiles/OptionBuilder.h"
#include "profiles/PictureFit.h"

namespace marten {
namespace {

// Builds a source with only its size set; every other field keeps TFitSource's defaults.
TFitSource Picture(int width, int height) {
  TFitSource source;
  source.Width = width;
  source.Height = height;
  return source;
}

TEST(PictureFitTest, RatiosAreReduced) {
  EXPECT_EQ(Ratio(1280, 720), (TRatio{16, 9}));
  // A zero side gives 1:1 instead of a fraction with a zero term.
  EXPECT_EQ(Ratio(0, 5), (TRatio{1, 1}));
  EXPECT_EQ(Ratio(4, 3) * Ratio(3, 4), (TRatio{1, 1}));
  EXPECT_EQ(Ratio(16, 9) / Ratio(4, 3), (TRatio{4, 3}));
}

// Square pixels give the amounts of the classic letterbox rule.
TEST(PictureFitTest, LetterboxPadsKeepTheSourceShape) {
  struct {
    int W, H, Sw, Sh;
    TPads Expected;
  } cases[] = {
      {320, 240, 720, 576, {10, 10, 0, 0}},
      {320, 240, 1280, 720, {0, 0, 30, 30}},
      {640, 480, 640, 480, {0, 0, 0, 0}},
      {320, 240, 640, 480, {0, 0, 0, 0}},
      {352, 288, 1920, 1080, {0, 0, 2 * ((288 - 198) / 4), 2 * ((288 - 198) / 4)}},
      {0, 240, 720, 576, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    // The source shape is given as a ratio and the frame shape as W:H. A 5:4 source in 320x240 is
    // 300 wide, leaving 10 columns on each side. A 16:9 source is 180 high, leaving 30 rows above
    // and below. At 352x288 a 16:9 source is 198 rows high, and the 90 spare rows give 2*(90/4) =
    // 44 to each side, which is even.
    const TPads p = LetterboxPads(c.W, c.H, Ratio(c.Sw, c.Sh), Ratio(c.W, c.H));
    EXPECT_EQ(p.Left, c.Expected.Left) << c.Sw << "x" << c.Sh;
    EXPECT_EQ(p.Right, c.Expected.Right);
    EXPECT_EQ(p.Top, c.Expected.Top);
    EXPECT_EQ(p.Bottom, c.Expected.Bottom);
  }
  // A 16:9 picture on a 4:3 DVD frame of 720x576: 432 of the 576 rows.
  const TPads dvd = LetterboxPads(720, 576, {16, 9}, {4, 3});
  EXPECT_EQ(dvd.Top, 72);
  EXPECT_EQ(dvd.Left, 0);
}

TEST(PictureFitTest, CenterPadAndPanCutWorkOnTheDisplayShape) {
  // 1000 square pixels at 4:3 need 750 rows. The expected Y is 224, an even offset, while exact
  // centring would give 225.
  const TCenterPad wide = CenterPad(1000, 300, {1, 1}, {4, 3});
  EXPECT_EQ(wide.PaddedWidth, 1000);
  EXPECT_EQ(wide.PaddedHeight, 750);
  EXPECT_EQ(wide.Y, 224);
  // Anamorphic 16:9 PAL pixels: 720 pixels are 1024 wide, so 768 rows make 4:3.
  const TCenterPad dv = CenterPad(720, 576, {64, 45}, {4, 3});
  EXPECT_EQ(dv.PaddedWidth, 720);
  EXPECT_EQ(dv.PaddedHeight, 768);
  EXPECT_EQ(dv.Y, 96);

  // 800 rows at 16:9 are 1422.2 pixels wide, so 498 columns are cut, split within 2 of even.
  const TPads film = PanScanCut(1920, 800, {1, 1}, {16, 9});  // 2.4:1 to 16:9: 1422 stay
  EXPECT_EQ(film.Left + film.Right, 1920 - 1422);
  EXPECT_LE(std::abs(film.Left - film.Right), 2);
  // 720 pixels at 64:45 show 1024 wide. A 4:3 shape at 576 rows needs 768 shown, which is
  // 768*45/64 = 540 stored pixels, so 90 are cut from each side.
  const TPads pal = PanScanCut(720, 576, {64, 45}, {4, 3});  // 540 pixels of 720 make 4:3
  EXPECT_EQ(pal.Left, 90);
  EXPECT_EQ(pal.Right, 90);
  const TPads none = PanScanCut(640, 480, {1, 1}, {4, 3});
  EXPECT_EQ(none.Left + none.Right + none.Top + none.Bottom, 0);
}

TEST(PictureFitTest, DiscsCarryFourThirdsOrWideAndTakeTheNearer) {
  struct {
    int DiscType;
    int W, H;
    TRatio Source;
    TRatio Shown;
  } cases[] = {
      {3, 720, 576, {16, 9}, {16, 9}},    {3, 720, 576, {4, 3}, {4, 3}},
      {3, 720, 576, {235, 100}, {16, 9}}, {3, 720, 576, {9, 16}, {4, 3}},
      {3, 704, 480, {16, 9}, {16, 9}},    {3, 352, 288, {16, 9}, {4, 3}},  // half width: 4:3 only
      {2, 480, 576, {16, 9}, {16, 9}},    {1, 352, 288, {16, 9}, {4, 3}},
  };
  for (const auto& c : cases) {
    // The picture is Num*100 by Den*100 pixels, so its shape is exactly the source ratio.
    const TFitSource source =
        Picture(static_cast<int>(c.Source.Num) * 100, static_cast<int>(c.Source.Den) * 100);
    TFitTarget target{c.W, c.H, false, OutputDisplayAspects("mpeg2video", c.DiscType, c.W, c.H)};
    for (TFitMode mode : {fmFull, fmLetterbox, fmPanScan, fmCenter}) {
      const TPictureFit fit = FitPicture(mode, source, target);
      // The shape shown is the frame ratio times the sample aspect, and it must be the same for
      // all four modes. For example, 2.35:1 shows as 16:9 and 9:16 shows as 4:3.
      EXPECT_EQ(Ratio(fit.OutputWidth, fit.OutputHeight) * fit.OutputSampleAspect, c.Shown)
          << c.DiscType << " " << c.W << "x" << c.H << " " << c.Source.Num << ":" << c.Source.Den
          << " mode " << mode;
    }
  }
}

TEST(PictureFitTest, WhatEachOutputCanCarry) {
  EXPECT_TRUE(OutputDisplayAspects("mpeg4", 0, 320, 240).empty());
  EXPECT_TRUE(OutputDisplayAspects("libx264", 0, 320, 240).empty());
  EXPECT_EQ(OutputDisplayAspects("flv", 0, 320, 240), (std::vector<TRatio>{{4, 3}}));
  EXPECT_EQ(OutputDisplayAspects("dvvideo", 0, 720, 576), (std::vector<TRatio>{{4, 3}, {16, 9}}));
  const auto mpeg2 = OutputDisplayAspects("mpeg2video", 0, 1280, 720);
  EXPECT_EQ(mpeg2.front(), (TRatio{16, 9}));  // square pixels first
  EXPECT_EQ(mpeg2.size(), 4u);
  // A full frame on an MPEG-2 output takes the nearest shape it codes and pads the rest.
  const TFitSource film = Picture(2350, 1000);
  // A 2.35:1 film on the 221:100 shape fills about 677 of the 720 rows, and the pad filter places
  // it 22 rows down.
  const TPictureFit fit = FitPicture(
      fmFull, film, {1280, 720, false, OutputDisplayAspects("mpeg2video", 0, 1280, 720)});
  EXPECT_EQ(Ratio(1280, 720) * fit.OutputSampleAspect, (TRatio{221, 100}));
  EXPECT_EQ(fit.Filters, "pad=1280:720:0:22");
}

}  // namespace
}  // namespace marten
