// Where a picture goes when it is fitted into an area without changing its shape: the rule the
// progress window's preview and the crop window's picture share. Plain values, no widgets.
#pragma once

namespace marten {

// Edges of a rectangle; Right and Bottom lie just outside it.
struct TEdgeRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool operator==(const TEdgeRect&) const = default;
};

// The picture (pictureWidth x pictureHeight) stretched to the area's full width with equal
// margins above and below, or to its full height with equal margins left and right, whichever
// keeps it inside; margins are rounded to the nearest pixel, halves to even. A picture or area
// without a positive size gives the area itself.
TEdgeRect FitRect(int pictureWidth, int pictureHeight, const TEdgeRect& area);

}  // namespace marten
