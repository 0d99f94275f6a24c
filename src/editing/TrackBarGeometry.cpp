/*
 * Maps a track bar's values to pixels and back and constrains thumb positions. Each function is
 * pure and works from a TTrackBarShape. ThumbStart is the basis for ValuePixel, ThumbRect,
 * TrackRect and ConcernsUpperThumb, and TrackLength and ThumbOffset feed both directions of the
 * mapping.
 */
#include "editing/TrackBarGeometry.h"

#include <algorithm>

namespace marten {

bool IsRectangleThumb(TThumbStyle style) {
  return style == tsRectangle || style == tsRaisedRectangle || style == tsLoweredRectangle;
}

int TrackLength(const TTrackBarShape& shape) {
  return shape.Along - shape.ThumbSize;
}

int ThumbOffset(const TTrackBarShape& shape) {
  return IsRectangleThumb(shape.ThumbStyle) ? shape.ThumbSize / 4 : 0;
}

// Example: a horizontal bar with Along 100, rectangle ThumbSize 20 and range 0..40 has length 80
// and offset 5, so along 45 gives (45 - 5) * 40 / 80 = 20.
int ValueAtPointer(const TTrackBarShape& shape, int along) {
  const int length = TrackLength(shape);
  if (length <= 0) return shape.Min;  // a bar no longer than its thumb has nowhere to slide
  // Widened to long long, so a range spanning most of int does not overflow before the division.
  const long long range = static_cast<long long>(shape.Max) - shape.Min;
  const int offset = ThumbOffset(shape);
  if (shape.Vertical) return static_cast<int>(shape.Max - (along + offset) * range / length);
  return static_cast<int>((along - offset) * range / length);
}

int ThumbStart(const TTrackBarShape& shape, int value) {
  const int length = std::max(TrackLength(shape), 0);
  const long long range = static_cast<long long>(shape.Max) - shape.Min;
  // The rectangle thumbs keep a quarter thumb from both ends; the others start at the edge.
  const int offset = ThumbOffset(shape);
  // An empty or inverted range pins the thumb to its start: the left end, or the bottom end of a
  // vertical bar.
  if (range <= 0) return offset + (shape.Vertical ? length : 0);
  const long long counted = shape.Vertical ? static_cast<long long>(shape.Max) - value : value;
  // With the same shape as above, value 20 starts at 5 + 80 * 20 / 40 = 45; vertically, Max -
  // value counts from the bottom.
  return static_cast<int>(offset + length * counted / range);
}

int ValuePixel(const TTrackBarShape& shape, int value) {
  return ThumbStart(shape, value) + shape.ThumbSize / 4;
}

TBarRect ThumbRect(const TTrackBarShape& shape, int value) {
  const int start = ThumbStart(shape, value);
  const int across = (shape.Across - shape.ThumbSize) / 2;
  // The thumb is ThumbSize across and half as long along the bar, centred across it.
  if (shape.Vertical) return {across, start, shape.ThumbSize, shape.ThumbSize / 2};
  return {start, across, shape.ThumbSize / 2, shape.ThumbSize};
}

bool ConcernsUpperThumb(const TTrackBarShape& shape, int lower, int upper, int along) {
  const int half = shape.ThumbSize / 2;
  if (shape.Vertical) {
    // Counted from the bottom: the lower thumb's far edge is its top.
    const int divide = (ThumbStart(shape, lower) + ThumbStart(shape, upper) + half) / 2;
    return along < divide;
  }
  // Example: lower thumb starting at 10, upper at 50, ThumbSize 20: the divide is (10 + 10 + 50) /
  // 2 = 35, so a press at 36 concerns the upper thumb.
  const int divide = (ThumbStart(shape, lower) + half + ThumbStart(shape, upper)) / 2;
  return along > divide;
}

TBarRect TrackRect(const TTrackBarShape& shape, int trackSize) {
  // Clearing the low bit makes the thickness even, for example 7 becomes 6, and negative sizes
  // become 0.
  const int thickness = std::max(trackSize, 0) & ~1;
  const int first = ValuePixel(shape, shape.Vertical ? shape.Max : shape.Min);
  const int last = ValuePixel(shape, shape.Vertical ? shape.Min : shape.Max);
  const int across = (shape.Across - thickness) / 2;
  const int length = std::max(last - first, 0);
  if (shape.Vertical) return {across, first, thickness, length};
  return {first, across, length, thickness};
}

int ConstrainLower(int value, int min, int max, bool secondThumb, int upper) {
  // This branch skips the min clamp, so an upper at or below min gives a result below min.
  if (secondThumb && value >= upper) return upper - 1;
  // When max is below min the range collapses to min.
  return std::clamp(value, min, std::max(min, max));
}

int ConstrainUpper(int value, int max, int lower) {
  if (value > max) value = max;
  // Checked after the max clamp, so when max is not above lower the result is lower + 1, which is
  // above max.
  if (value <= lower) value = lower + 1;
  return value;
}

int StepToward(int position, int pointerValue, int smallChange) {
  if (pointerValue > position) return position + smallChange;
  if (pointerValue < position) return position - smallChange;
  return position;
}

}  // namespace marten
