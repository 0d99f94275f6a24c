// The value/pixel rules of the range track bar TTrackBar2, as functions of values: where a value's
// thumb sits, which value a pointer stands for, which thumb a press concerns, and how the
// position setters constrain their values.
#pragma once

namespace marten {

enum TTrackBarOrientation { toHorizontal, toVertical };
enum TTrackStyle { trUserDrawn, trFlat, trRaised, trLowered };
enum TTickStyle { tiUserDrawn, tiLine, tiSquare, tiRaisedSquare, tiLoweredSquare };
enum TTickOrientation { toTopLeft, toBottomRight, toBoth };
enum TThumbStyle {
  tsUserDrawn,
  tsRectangle,
  tsRaisedRectangle,
  tsLoweredRectangle,
  tsSmallPointer,
  tsMediumPointer,
  tsLargePointer
};

bool IsRectangleThumb(TThumbStyle style);

// A bar's shape and range. Along is the bar's length in the direction of its values (the width
// of a horizontal bar), Across the other side.
struct TTrackBarShape {
  int Along = 0;
  int Across = 0;
  int Min = 0;
  int Max = 0;
  int ThumbSize = 0;  // across the bar; the thumb is half as wide along it
  bool Vertical = false;
  TThumbStyle ThumbStyle = tsRaisedRectangle;
};

struct TBarRect {
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  bool operator==(const TBarRect&) const = default;
  bool Contains(int x, int y) const { return x >= X && x < X + Width && y >= Y && y < Y + Height; }
};

// The length the values are spread over: the bar's length less the thumb size.
int TrackLength(const TTrackBarShape& shape);
// The pointer offset: a quarter of the thumb size for the rectangle thumbs, else 0.
int ThumbOffset(const TTrackBarShape& shape);
// The value a pointer at `along` (x, or y of a vertical bar) stands for: (x - o) * range / T, or
// Max - (y + o) * range / T counted from the bottom; integer division, not offset by Min, not
// clamped.
int ValueAtPointer(const TTrackBarShape& shape, int along);
// Where a value's thumb begins along the bar (its left edge, or its top edge when vertical).
int ThumbStart(const TTrackBarShape& shape, int value);
// The centre line of a value's thumb along the bar: where its tick and the track's ends are.
int ValuePixel(const TTrackBarShape& shape, int value);
// The thumb's rectangle (drawn position and size, also its hit rectangle) in widget pixels.
TBarRect ThumbRect(const TTrackBarShape& shape, int value);
// With two thumbs: whether a press at `along` concerns the upper thumb (it lies beyond the
// midpoint between the lower thumb's far edge and the upper thumb's near edge).
bool ConcernsUpperThumb(const TTrackBarShape& shape, int lower, int upper, int along);
// The track's rectangle: from the first value's to the last value's pixel, `trackSize` (made
// even) thick, centred across the bar.
TBarRect TrackRect(const TTrackBarShape& shape, int trackSize);

// What the position setters store. Lower: with a second thumb a value at or above the upper
// thumb becomes upper - 1; otherwise clamped to min..max. Upper: above max becomes max; not above
// the lower thumb becomes lower + 1.
int ConstrainLower(int value, int min, int max, bool secondThumb, int upper);
int ConstrainUpper(int value, int max, int lower);

// A Shift-press moves the thumb by `smallChange` toward the pointer's value; nothing when level.
int StepToward(int position, int pointerValue, int smallChange);

}  // namespace marten
