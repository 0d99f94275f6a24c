#include "editing/TrimMarks.h"

#include <algorithm>
#include <cmath>

namespace marten {

TTrimMarks TrimMarksFromRecord(int64_t trimStartUs, int64_t trimLengthUs, int64_t durationSec) {
  TTrimMarks marks;
  if (trimStartUs >= 0) marks.MarkIn = trimStartUs / 1000000;
  marks.MarkOut = trimLengthUs <= 0 ? durationSec
                                    : (std::max<int64_t>(trimStartUs, 0) + trimLengthUs) / 1000000;
  return marks;
}

TTrimResult TrimFromMarks(const TTrimMarks& m, int64_t durationSec) {
  const bool inOrder =
      m.MarkIn >= 0 && m.MarkOut > 0 && m.MarkIn < m.MarkOut && m.MarkOut <= durationSec;
  const int64_t length = inOrder ? m.MarkOut - m.MarkIn : durationSec;
  if (length <= 0) return {};
  TTrimResult r;
  r.LengthSec = length;
  // The whole file starts at its beginning, whatever the in-mark said.
  r.TrimStartUs = inOrder && m.MarkIn > 0 ? m.MarkIn * 1000000 : 0;
  r.TrimLengthUs = length < durationSec ? length * 1000000 : 0;
  return r;
}

int ThumbPosition(int64_t markSec, int64_t durationSec, int rangeWidth) {
  if (durationSec <= 0) return 0;
  return static_cast<int>(
      std::lrint(static_cast<double>(markSec) / static_cast<double>(durationSec) * rangeWidth));
}

namespace {

// Whole seconds at x of a width that spans the duration.
int64_t SecondsAt(int x, int width, double durationUs) {
  return width > 0 ? static_cast<int64_t>(x / static_cast<double>(width) * durationUs / 1e6) : 0;
}

}  // namespace

TRangeStep RangeBarPointer(TRangeThumbs& t, const TRangeBar& bar, int x, TRangePointer what) {
  TRangeStep step;
  const bool drag = what == rpDrag;
  if (drag && t.Marks.MarkOut - t.Marks.MarkIn < 2) return step;
  const auto middle = [&] { return t.InX + (t.OutX - t.InX) * 0.5; };
  // A drag may reach half a thumb beyond the range, so the thumb's middle can meet its end.
  const int inLimit = bar.RangeWidth + (drag ? bar.HalfIn : 0);
  const int outLimit = bar.RangeWidth + (drag ? bar.HalfOut : 0);
  const double duration = static_cast<double>(bar.DurationUs);
  if (x <= middle() && x > 0 && x <= inLimit) {
    if (x < bar.HalfIn) {
      t.InX = 0;
      t.Marks.MarkIn = 0;
    } else {
      t.InX = x - bar.HalfIn;
      // The in-mark counts against the full width, the out-mark against the range.
      t.Marks.MarkIn = SecondsAt(t.InX, bar.BarWidth, duration);
    }
    step.InMoved = true;
    step.PreviewPosition = t.Marks.MarkIn;
  }
  if (x > middle() && x <= outLimit) {
    t.OutX = x - bar.HalfOut;
    t.Marks.MarkOut = SecondsAt(t.OutX, bar.RangeWidth, duration);
    step.OutMoved = true;
    step.PreviewPosition = t.Marks.MarkOut;
  }
  step.SeekOnRelease = !drag && (step.InMoved || step.OutMoved);
  return step;
}

}  // namespace marten
