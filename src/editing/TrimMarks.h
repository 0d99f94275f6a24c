// The trim window's arithmetic: the in- and out-marks in whole seconds, what a job record's trim
// shows as marks, what Ok stores, and how the range bar turns pointer positions into marks.
// Plain values; the window applies them.
#pragma once

#include <cstdint>

namespace marten {

struct TTrimMarks {
  int64_t MarkIn = 0;   // seconds
  int64_t MarkOut = 0;  // seconds, an end time
  bool operator==(const TTrimMarks&) const = default;
};

// A job record's trim (microseconds; a length of 0 or less is "to the end") as marks.
TTrimMarks TrimMarksFromRecord(int64_t trimStartUs, int64_t trimLengthUs, int64_t durationSec);

// What Ok stores. Marks out of order or beyond the file fall back to the whole file.
struct TTrimResult {
  int64_t TrimStartUs = 0;
  int64_t TrimLengthUs = 0;  // 0: to the end
  int64_t LengthSec = 0;     // the "Trimmed Length" column; not written when not above 0
  bool operator==(const TTrimResult&) const = default;
};
TTrimResult TrimFromMarks(const TTrimMarks& marks, int64_t durationSec);

// The range bar: the thumbs' drawn positions and the marks they stand for.
struct TRangeBar {
  int BarWidth = 838;
  int RangeWidth = 0;  // bar width minus an out-thumb's width
  int HalfIn = 0;      // half an in-thumb's width, rounded
  int HalfOut = 0;     // half an out-thumb's width, rounded
  int64_t DurationUs = 0;
};

struct TRangeThumbs {
  int InX = 0;
  int OutX = 0;
  TTrimMarks Marks;
};

enum TRangePointer { rpPress, rpDrag, rpRelease };

// What one pointer event at x did: which mark moved, and where the position bar goes (-1: it
// stays). A press or a release sends the player to the mark it set; a drag does not. A drag
// follows the pointer only while the marks are at least 2 seconds apart.
struct TRangeStep {
  bool InMoved = false;
  bool OutMoved = false;
  int64_t PreviewPosition = -1;  // seconds
  bool SeekOnRelease = false;    // the press or release set a mark to seek to
};
TRangeStep RangeBarPointer(TRangeThumbs& thumbs, const TRangeBar& bar, int x, TRangePointer what);

// The thumbs' positions for marks: round(mark / duration * RangeWidth).
int ThumbPosition(int64_t markSec, int64_t durationSec, int rangeWidth);

}  // namespace marten
