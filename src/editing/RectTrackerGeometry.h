// The geometry of the crop rectangle tracker: its handles, which zone of it lies under the
// pointer, and how a drag of each zone moves or resizes it. Plain values; the widget in
// RectTracker.h applies them.
#pragma once

#include <array>

namespace marten {

inline constexpr int kTrackerMinSize = 10;
inline constexpr int kTrackerHandleSize = 5;

// Position and size in the parent's coordinates.
struct TTrackerBounds {
  int Left = 0;
  int Top = 0;
  int Width = 65;
  int Height = 65;
  int Right() const { return Left + Width; }
  int Bottom() const { return Top + Height; }
  bool operator==(const TTrackerBounds&) const = default;
};

// In the order they are tested: the corners first, then the middle handles, then the inside.
enum TTrackerZone {
  tzLeft = 0,
  tzRight = 1,
  tzTop = 2,
  tzBottom = 3,
  tzTopLeft = 4,
  tzTopRight = 5,
  tzBottomLeft = 6,
  tzBottomRight = 7,
  tzMove = 8,
  tzNone = 9,
};

// Where the middle handles start along a side of this length: 65 gives 30.
inline int TrackerHandleOffset(int size) {
  return size / 2 + size % 2 - 3;
}

struct TTrackerPoint {
  int X = 0;
  int Y = 0;
  bool operator==(const TTrackerPoint&) const = default;
};

// The top-left corners of the eight 5 x 5 handles, in the tracker's own coordinates.
std::array<TTrackerPoint, 8> TrackerHandles(int width, int height);

// The zone under (x, y) in the tracker's own coordinates; the right and bottom edges of a
// handle lie outside it, and the inside is the rectangle 2 pixels in from every edge.
TTrackerZone TrackerZoneAt(int width, int height, int x, int y);

// A drag in progress: the bounds, and the pointer position the next move is measured from.
struct TTrackerDrag {
  TTrackerBounds Bounds;
  int LastX = -1;
  int LastY = -1;
};

// One pointer move to (x, y), in the tracker's own coordinates as they were before the move.
// Edges that follow the pointer move the tracker with it, so for them the pointer keeps its
// offset and the last position stays; the right and bottom edges advance it instead. No side
// falls below kTrackerMinSize, and an edge held at the minimum does not move the opposite one.
TTrackerDrag TrackerDragStep(TTrackerZone zone, const TTrackerDrag& drag, int x, int y);

}  // namespace marten
