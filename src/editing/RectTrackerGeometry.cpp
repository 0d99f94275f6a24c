#include "editing/RectTrackerGeometry.h"

#include <algorithm>

namespace marten {
namespace {

bool InSquare(int x, int y, int left, int top) {
  return x >= left && x < left + kTrackerHandleSize && y >= top && y < top + kTrackerHandleSize;
}

// A left or top edge that follows the pointer: it stops where the side reaches the minimum.
void MoveNearEdge(int& position, int& size, int delta) {
  const int step = std::min(delta, std::max(size - kTrackerMinSize, 0));
  position += step;
  size -= step;
}

// A right or bottom edge: the pointer's reference advances by what the edge really moved, so a
// pointer that overshot the minimum must come back before the side grows again.
void MoveFarEdge(int& size, int& last, int delta) {
  const int step = std::max(delta, std::min(kTrackerMinSize - size, 0));
  size += step;
  last += step;
}

}  // namespace

std::array<TTrackerPoint, 8> TrackerHandles(int width, int height) {
  const int s = kTrackerHandleSize;
  const int mx = TrackerHandleOffset(width), my = TrackerHandleOffset(height);
  return {{{0, 0},
           {0, my},
           {0, height - s},
           {mx, 0},
           {mx, height - s},
           {width - s, 0},
           {width - s, my},
           {width - s, height - s}}};
}

TTrackerZone TrackerZoneAt(int width, int height, int x, int y) {
  const int s = kTrackerHandleSize;
  const int mx = TrackerHandleOffset(width), my = TrackerHandleOffset(height);
  if (InSquare(x, y, 0, 0)) return tzTopLeft;
  if (InSquare(x, y, width - s, height - s)) return tzBottomRight;
  if (InSquare(x, y, 0, height - s)) return tzBottomLeft;
  if (InSquare(x, y, width - s, 0)) return tzTopRight;
  if (InSquare(x, y, 0, my)) return tzLeft;
  if (InSquare(x, y, width - s, my)) return tzRight;
  if (InSquare(x, y, mx, 0)) return tzTop;
  if (InSquare(x, y, mx, height - s)) return tzBottom;
  if (x >= 2 && x < width - 2 && y >= 2 && y < height - 2) return tzMove;
  return tzNone;
}

TTrackerDrag TrackerDragStep(TTrackerZone zone, const TTrackerDrag& drag, int x, int y) {
  TTrackerDrag r = drag;
  TTrackerBounds& b = r.Bounds;
  const int dx = x - drag.LastX, dy = y - drag.LastY;
  const bool left = zone == tzLeft || zone == tzTopLeft || zone == tzBottomLeft;
  const bool right = zone == tzRight || zone == tzTopRight || zone == tzBottomRight;
  const bool top = zone == tzTop || zone == tzTopLeft || zone == tzTopRight;
  const bool bottom = zone == tzBottom || zone == tzBottomLeft || zone == tzBottomRight;
  if (left) MoveNearEdge(b.Left, b.Width, dx);
  if (right) MoveFarEdge(b.Width, r.LastX, dx);
  if (top) MoveNearEdge(b.Top, b.Height, dy);
  if (bottom) MoveFarEdge(b.Height, r.LastY, dy);
  if (zone == tzMove) {
    b.Left += dx;
    b.Top += dy;
  }
  return r;
}

}  // namespace marten
