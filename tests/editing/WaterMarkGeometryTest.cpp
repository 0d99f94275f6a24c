/*
 * Checks the watermark editor's geometry helpers against fixed numbers. It covers fitting a
 * picture into a view, the checkerboard behind it, which handle of a layer's band a point hits,
 * how a drag reshapes a layer rectangle, and drawing a crop outline into a 24-bit bitmap. Each
 * test runs a table of cases through one function and streams the case's coordinates or name into
 * the failure message. Bitmaps are made with Flat and read back with PixelAt.
 */
#include <gtest/gtest.h>

#include "editing/FlatBitmap.h"
#include "editing/WaterMarkGeometry.h"

namespace marten {
namespace {

using test::Flat;
using test::PixelAt;
using test::TPixel;

TEST(WaterMarkGeometryTest, PictureIsFittedAndCentredAndWithoutOneTheViewIsItsOwnScale) {
  // 640 x 480 in 592 x 427: 569.3 x 427, margins of round(11.3) = 11 pixels.
  const TViewPlacement p = PlacePicture(640, 480, 592, 427);
  EXPECT_DOUBLE_EQ(p.ViewX(0), 11);
  EXPECT_DOUBLE_EQ(p.ViewY(0), 0);
  // The right edge lands at 581, the same 11-pixel margin as the left, so the picture spans 570
  // view pixels rather than 569.3.
  EXPECT_DOUBLE_EQ(p.ViewX(640), 592 - 11);
  EXPECT_DOUBLE_EQ(p.ViewY(480), 427);
  // PictureX undoes ViewX exactly, even at a fractional coordinate.
  EXPECT_DOUBLE_EQ(p.PictureX(p.ViewX(123.5)), 123.5);
  // A zero-sized picture leaves nothing to fit, so the placement maps view coordinates to
  // themselves.
  const TViewPlacement none = PlacePicture(0, 0, 592, 427);
  EXPECT_DOUBLE_EQ(none.ViewX(100), 100);
  EXPECT_DOUBLE_EQ(none.ViewY(50), 50);
}

// Squares are 13 pixels wide: 12 still lies in the first, 13 starts the next. (39, 26) is square
// (3, 2), whose sum 5 is odd, so white; (13, 13) is (1, 1), even, so not.
TEST(WaterMarkGeometryTest, CheckerboardSquaresAreWhiteWhereColumnAndRowParitiesDiffer) {
  const struct {
    int X, Y;
    bool White;
  } cases[] = {{0, 0, false},   {12, 12, false}, {13, 0, true},  {0, 13, true},
               {13, 13, false}, {25, 12, true},  {26, 0, false}, {39, 26, true}};
  for (const auto& c : cases) EXPECT_EQ(CheckerWhite(c.X, c.Y), c.White) << c.X << "," << c.Y;
}

// The band spans x 100..300 and y 100..200. Handles reach 4.5 pixels either side of an edge: 96 (4
// out) is still a handle, while 95.4 and 204.6 (4.6 out) are not.
TEST(WaterMarkGeometryTest, BandZonesAreNinePixelHandlesAroundTheLayer) {
  const TLayerRect band{100, 100, 200, 100};
  const struct {
    double X, Y;
    TBandZone Zone;
  } cases[] = {
      {100, 100, bzTopLeft},  {96, 104, bzTopLeft},     {95.4, 100, bzNone},
      {300, 100, bzTopRight}, {100, 200, bzBottomLeft}, {304, 204, bzBottomRight},
      {100, 150, bzLeft},     {300, 146, bzRight},      {200, 100, bzTop},
      {200, 200, bzBottom},   {150, 150, bzMove},       {104.6, 104.6, bzMove},
      {350, 150, bzNone},     {200, 204.6, bzNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BandZoneAt(band, c.X, c.Y), c.Zone) << c.X << "," << c.Y;
  }
}

// A side dragged past its opposite keeps a width of 4: the left side moved by 100 stops at 136, 4
// short of the right edge at 140. About the centre, both opposite sides move: right by 10 gives
// 90..150. A bottom pulled up by 50 collapses to height 4 around the centre row 110, so it starts
// at 108.
TEST(WaterMarkGeometryTest, DraggingMovesTheDraggedSidesOrBothAboutTheCentre) {
  const TLayerRect start{100, 100, 40, 20};
  const struct {
    const char* What;
    TBandZone Zone;
    double Dx, Dy;
    bool Centre;
    TLayerRect Expected;
  } cases[] = {
      {"move", bzMove, -30, 5, false, {70, 105, 40, 20}},
      {"right side", bzRight, 10, 99, false, {100, 100, 50, 20}},
      {"left side", bzLeft, 10, 0, false, {110, 100, 30, 20}},
      {"left past the right side", bzLeft, 100, 0, false, {136, 100, 4, 20}},
      {"bottom-left corner", bzBottomLeft, -5, 6, false, {95, 100, 45, 26}},
      {"top side", bzTop, 0, -10, false, {100, 90, 40, 30}},
      {"right about the centre", bzRight, 10, 0, true, {90, 100, 60, 20}},
      {"left about the centre", bzLeft, 5, 0, true, {105, 100, 30, 20}},
      {"corner about the centre", bzTopRight, 2, -3, true, {98, 97, 44, 26}},
      {"about the centre to the minimum", bzBottom, 0, -50, true, {100, 108, 40, 4}},
      {"nothing", bzNone, 10, 10, false, start},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BandDrag(c.Zone, start, c.Dx, c.Dy, c.Centre), c.Expected) << c.What;
  }
}

// The outline fills the two outermost rows and columns of the crop rectangle. (17, 11) is green,
// (18, 11) is past the right edge and (8, 4) is inside the band, so both are grey.
TEST(WaterMarkGeometryTest, CropOutlineIsTwoGreenPixelsInsideTheCropRectangle) {
  const TPixel grey{90, 90, 90};
  const TPixel green{0, 128, 0};
  // Top 2, bottom 4, left 6, right 2 of a 20 x 16 picture: the rectangle (6, 2) .. (18, 12).
  TBitmap24 picture = Flat(20, 16, grey);
  DrawCropOutline(picture, {2, 4, 6, 2});
  const struct {
    int X, Y;
    TPixel Expected;
  } cases[] = {
      {6, 2, green}, {7, 3, green},  {17, 11, green}, {16, 10, green}, {12, 2, green},
      {6, 7, green}, {17, 7, green}, {12, 11, green}, {8, 4, grey},    {15, 9, grey},
      {5, 2, grey},  {6, 1, grey},   {18, 11, grey},  {17, 12, grey},  {0, 0, grey},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PixelAt(picture, c.X, c.Y), c.Expected) << c.X << "," << c.Y;
  }
  // A crop that leaves nothing, or reaches past the picture, draws what is inside it only.
  TBitmap24 none = Flat(20, 16, grey);
  // Top 8 plus bottom 8 covers all 16 rows, so nothing is drawn.
  DrawCropOutline(none, {8, 8, 0, 0});
  EXPECT_EQ(PixelAt(none, 0, 8), grey);
  TBitmap24 whole = Flat(8, 8, grey);
  // The negative margins reach outside the picture, yet (0, 0) turns green, so the outline sits on
  // the picture's own border.
  DrawCropOutline(whole, {-4, 0, -4, 0});
  EXPECT_EQ(PixelAt(whole, 0, 0), green);
  EXPECT_EQ(PixelAt(whole, 3, 3), grey);
}

}  // namespace
}  // namespace marten
