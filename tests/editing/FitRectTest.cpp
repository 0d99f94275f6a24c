#include <gtest/gtest.h>

#include "editing/FitRect.h"

namespace marten {
namespace {

TEST(FitRect, FillsOneDirectionAndCentresInTheOther) {
  const struct {
    int width, height;
    TEdgeRect area;
    TEdgeRect expected;
  } cases[] = {
      // A 16:9 picture in the progress window's 372 x 210 area: 209.25 rows leave a margin of
      // 0.375, which rounds away.
      {1280, 720, {0, 0, 372, 210}, {0, 0, 372, 210}},
      // 4:3 spans the height; 280 columns leave 46 on each side.
      {640, 480, {0, 0, 372, 210}, {46, 0, 326, 210}},
      // Margins of 1.5 and 2.5 both round to 2 (halves to even).
      {10, 7, {0, 0, 10, 10}, {0, 2, 10, 8}},
      {10, 5, {0, 0, 10, 10}, {0, 2, 10, 8}},
      {7, 10, {0, 0, 10, 10}, {2, 0, 8, 10}},
      // The area need not start at the origin.
      {10, 5, {5, 10, 15, 20}, {5, 12, 15, 18}},
      // Same shape: the whole area.
      {100, 100, {0, 0, 50, 50}, {0, 0, 50, 50}},
      // A tall picture in a wide area.
      {100, 400, {0, 0, 372, 210}, {160, 0, 212, 210}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FitRect(c.width, c.height, c.area), c.expected) << c.width << "x" << c.height;
  }
}

TEST(FitRect, NoSizeGivesTheArea) {
  const TEdgeRect area{3, 4, 30, 40};
  EXPECT_EQ(FitRect(0, 10, area), area);
  EXPECT_EQ(FitRect(10, -1, area), area);
  const TEdgeRect empty{0, 0, 0, 10};
  EXPECT_EQ(FitRect(10, 10, empty), empty);
}

}  // namespace
}  // namespace marten
