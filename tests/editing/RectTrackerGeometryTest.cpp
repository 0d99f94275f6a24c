#include <gtest/gtest.h>

#include "editing/RectTrackerGeometry.h"

namespace marten {
namespace {

TEST(RectTrackerGeometry, MiddleHandlesOfA65TrackerAreAt30) {
  EXPECT_EQ(TrackerHandleOffset(65), 30);  // ceiling of 32.5, minus 3
  EXPECT_EQ(TrackerHandleOffset(64), 29);
  EXPECT_EQ(TrackerHandleOffset(10), 2);
  const auto handles = TrackerHandles(65, 65);
  const std::array<TTrackerPoint, 8> expected{
      {{0, 0}, {0, 30}, {0, 60}, {30, 0}, {30, 60}, {60, 0}, {60, 30}, {60, 60}}};
  EXPECT_EQ(handles, expected);
}

TEST(RectTrackerGeometry, ZonesAreTestedCornersFirstWithOpenRightAndBottomEdges) {
  struct {
    int W, H, X, Y;
    TTrackerZone Zone;
  } const cases[] = {
      {65, 65, 0, 0, tzTopLeft},
      {65, 65, 4, 4, tzTopLeft},
      {65, 65, 5, 5, tzMove},  // the square's right and bottom edges are outside it
      {65, 65, 64, 64, tzBottomRight},
      {65, 65, 60, 60, tzBottomRight},
      {65, 65, 2, 62, tzBottomLeft},
      {65, 65, 62, 2, tzTopRight},
      {65, 65, 0, 30, tzLeft},
      {65, 65, 4, 34, tzLeft},
      {65, 65, 0, 35, tzNone},  // below the left handle, on the outline's outside
      {65, 65, 64, 32, tzRight},
      {65, 65, 32, 0, tzTop},
      {65, 65, 30, 64, tzBottom},
      {65, 65, 2, 40, tzMove},
      {65, 65, 62, 40, tzMove},
      {65, 65, 63, 40, tzNone},
      {65, 65, 1, 40, tzNone},
      {65, 65, 30, 63, tzBottom},
      // A 10 x 10 tracker: the corner squares overlap the middle ones and win.
      {10, 10, 1, 3, tzTopLeft},
      {10, 10, 6, 6, tzBottomRight},
      {10, 10, 3, 8, tzBottomLeft},
      {10, 10, 8, 3, tzTopRight},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TrackerZoneAt(c.W, c.H, c.X, c.Y), c.Zone)
        << c.W << "x" << c.H << " at " << c.X << "," << c.Y;
  }
}

// Drives a drag as the widget does: own coordinates, which shift when the tracker moves.
struct TDragDriver {
  TTrackerZone Zone;
  TTrackerDrag Drag;
  int PointerX, PointerY;  // in the parent's coordinates

  TDragDriver(TTrackerZone zone, TTrackerBounds bounds, int ownX, int ownY)
      : Zone(zone),
        Drag{bounds, ownX, ownY},
        PointerX(bounds.Left + ownX),
        PointerY(bounds.Top + ownY) {}
  void MoveBy(int dx, int dy) {
    PointerX += dx;
    PointerY += dy;
    Drag = TrackerDragStep(Zone, Drag, PointerX - Drag.Bounds.Left, PointerY - Drag.Bounds.Top);
  }
};

TEST(RectTrackerGeometry, LeftHandleStopsAtWidth10AndEnlargesAgain) {
  TDragDriver d(tzLeft, {100, 50, 65, 65}, 2, 32);
  for (int i = 0; i < 70; ++i) d.MoveBy(1, 0);
  EXPECT_EQ(d.Drag.Bounds, (TTrackerBounds{155, 50, 10, 65}));  // the right edge stays at 165
  d.MoveBy(-15, 0);  // the pointer comes back to the handle first
  EXPECT_EQ(d.Drag.Bounds.Width, 10);
  d.MoveBy(-10, 0);
  EXPECT_EQ(d.Drag.Bounds, (TTrackerBounds{145, 50, 20, 65}));
  d.MoveBy(-60, 3);  // only the width follows a side handle
  EXPECT_EQ(d.Drag.Bounds, (TTrackerBounds{85, 50, 80, 65}));
}

TEST(RectTrackerGeometry, EachZoneMovesItsEdges) {
  const TTrackerBounds start{100, 50, 65, 65};
  struct {
    TTrackerZone Zone;
    int Dx, Dy;
    TTrackerBounds After;
  } const cases[] = {
      {tzRight, 7, 3, {100, 50, 72, 65}},      {tzRight, -100, 0, {100, 50, 10, 65}},
      {tzTop, 4, -9, {100, 41, 65, 74}},       {tzTop, 0, 80, {100, 105, 65, 10}},
      {tzBottom, 0, 11, {100, 50, 65, 76}},    {tzTopLeft, -5, 6, {95, 56, 70, 59}},
      {tzTopLeft, 90, -4, {155, 46, 10, 69}},  {tzTopRight, 5, 6, {100, 56, 70, 59}},
      {tzBottomLeft, 5, 6, {105, 50, 60, 71}}, {tzBottomRight, -80, -80, {100, 50, 10, 10}},
      {tzMove, -30, 12, {70, 62, 65, 65}},     {tzNone, 20, 20, start},
  };
  for (const auto& c : cases) {
    TDragDriver d(c.Zone, start, 30, 30);
    // In small steps, as a pointer moves.
    const int steps = 10;
    for (int i = 1; i <= steps; ++i) {
      d.MoveBy(c.Dx * i / steps - c.Dx * (i - 1) / steps,
               c.Dy * i / steps - c.Dy * (i - 1) / steps);
    }
    EXPECT_EQ(d.Drag.Bounds, c.After) << "zone " << c.Zone;
  }
}

TEST(RectTrackerGeometry, RightHandlePastTheMinimumMustComeBackBeforeGrowing) {
  TDragDriver d(tzRight, {0, 0, 30, 30}, 27, 15);
  d.MoveBy(-40, 0);
  EXPECT_EQ(d.Drag.Bounds.Width, 10);
  d.MoveBy(15, 0);  // still left of the edge
  EXPECT_EQ(d.Drag.Bounds.Width, 10);
  d.MoveBy(10, 0);
  EXPECT_EQ(d.Drag.Bounds.Width, 15);
}

}  // namespace
}  // namespace marten
