#include <gtest/gtest.h>

#include "editing/TrimMarks.h"

namespace marten {
namespace {

TEST(TrimMarks, RecordTrimShowsAsMarks) {
  EXPECT_EQ(TrimMarksFromRecord(0, 0, 120), (TTrimMarks{0, 120}));
  EXPECT_EQ(TrimMarksFromRecord(10000000, 60000000, 120), (TTrimMarks{10, 70}));
  EXPECT_EQ(TrimMarksFromRecord(5500000, 0, 120), (TTrimMarks{5, 120}));
  EXPECT_EQ(TrimMarksFromRecord(-1, 3000000, 120), (TTrimMarks{0, 3}));
}

TEST(TrimMarks, OkStoresTheRangeOrTheWholeFile) {
  struct {
    const char* What;
    TTrimMarks Marks;
    int64_t Duration;
    TTrimResult Stored;
  } const cases[] = {
      {"no trim", {0, 120}, 120, {0, 0, 120}},
      {"10 to 70", {10, 70}, 120, {10000000, 60000000, 60}},
      {"5 to the end is shorter than the file", {5, 120}, 120, {5000000, 115000000, 115}},
      {"from the start", {0, 30}, 120, {0, 30000000, 30}},
      {"wrong order", {70, 10}, 120, {0, 0, 120}},
      {"equal marks", {40, 40}, 120, {0, 0, 120}},
      {"out-mark beyond the end", {10, 130}, 120, {0, 0, 120}},
      {"negative in-mark", {-3, 50}, 120, {0, 0, 120}},
      {"a file of 0 seconds clears the trim", {0, 0}, 0, {0, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(TrimFromMarks(c.Marks, c.Duration), c.Stored) << c.What;
}

// The dialog's bar: 838 wide, out-thumbs 12 wide (range 826), in-thumbs 12, a 120 s file.
const TRangeBar kBar{838, 826, 6, 6, 120000000};

TEST(TrimMarks, RangeBarPressSetsTheNearerMark) {
  TRangeThumbs t{0, ThumbPosition(120, 120, 826), {0, 120}};
  EXPECT_EQ(t.OutX, 826);
  // Left of the middle (413): the in-mark, against the full width.
  TRangeStep s = RangeBarPointer(t, kBar, 100, rpPress);
  EXPECT_TRUE(s.InMoved);
  EXPECT_FALSE(s.OutMoved);
  EXPECT_EQ(t.InX, 94);
  EXPECT_EQ(t.Marks.MarkIn, 13);  // trunc(94 / 838 * 120)
  EXPECT_EQ(s.PreviewPosition, 13);
  EXPECT_TRUE(s.SeekOnRelease);
  // Right of the middle: the out-mark, against the range width.
  s = RangeBarPointer(t, kBar, 700, rpRelease);
  EXPECT_TRUE(s.OutMoved);
  EXPECT_EQ(t.OutX, 694);
  EXPECT_EQ(t.Marks.MarkOut, 100);  // trunc(694 / 826 * 120) = trunc(100.8)
  EXPECT_EQ(s.PreviewPosition, 100);
  // Within half a thumb of the start: the in-mark goes to 0.
  RangeBarPointer(t, kBar, 4, rpPress);
  EXPECT_EQ(t.InX, 0);
  EXPECT_EQ(t.Marks.MarkIn, 0);
  // Beyond the range a press does nothing.
  s = RangeBarPointer(t, kBar, 830, rpPress);
  EXPECT_FALSE(s.InMoved || s.OutMoved);
  EXPECT_EQ(s.PreviewPosition, -1);
}

TEST(TrimMarks, DragFollowsOnlyWhileTheMarksAreTwoSecondsApart) {
  TRangeThumbs t{0, 826, {0, 120}};
  // A drag may go half a thumb past the range and does not ask for a seek.
  TRangeStep s = RangeBarPointer(t, kBar, 832, rpDrag);
  EXPECT_TRUE(s.OutMoved);
  EXPECT_FALSE(s.SeekOnRelease);
  EXPECT_EQ(t.OutX, 826);
  EXPECT_EQ(t.Marks.MarkOut, 120);
  // Bring the out-mark down to 1 s from the in-mark.
  t = {0, 14, {0, 2}};
  s = RangeBarPointer(t, kBar, 13, rpDrag);  // middle 7: the out-mark, to trunc(7/826*120) = 1
  EXPECT_EQ(t.Marks.MarkOut, 1);
  // Now less than 2 s apart: moves are ignored ...
  s = RangeBarPointer(t, kBar, 300, rpDrag);
  EXPECT_FALSE(s.InMoved || s.OutMoved);
  EXPECT_EQ(t.Marks.MarkOut, 1);
  // ... but the release still sets the mark.
  s = RangeBarPointer(t, kBar, 300, rpRelease);
  EXPECT_TRUE(s.OutMoved);
  EXPECT_EQ(t.Marks.MarkOut, 42);  // trunc(294 / 826 * 120)
}

}  // namespace
}  // namespace marten
