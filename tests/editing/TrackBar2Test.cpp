/*
 * Checks the TTrackBar2 widget and the free functions behind its geometry. It covers the default
 * properties, the setters that clamp the lower and upper thumbs and fire OnChange, the area
 * repainted when a thumb moves, pointer presses, drags and keys, and vertical layout. The pure
 * functions are checked on a plain TTrackBarShape, mapping pointer pixels to values and values to
 * thumb rectangles. The drawing of user-drawn hooks and built-in styles is checked on grabbed
 * images. Tests that send pointer or key input show the bar and wait for it to be exposed first.
 */
#include <gtest/gtest.h>

#include <QGridLayout>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "editing/TrackBar2.h"
#include "support/gui/GuiTest.h"

namespace marten {
namespace {

using test::SaveScreenshot;

// A bar shown on its own (pointer and key events need a window), counting OnChange calls.
struct TBar {
  // The handler checks that the sender is this bar and counts each call. The wait for exposure
  // must succeed before any QTest input is sent to the window.
  TBar() {
    Bar.SetOnChange([this](TTrackBar2* sender) {
      EXPECT_EQ(sender, &Bar);
      ++Changes;
    });
    Bar.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&Bar));
  }
  TTrackBar2 Bar;
  int Changes = 0;
};

// Integer halves: a 10-wide thumb at X 101 gives 106, a point inside the thumb to press on.
QPoint Centre(const TBarRect& r) {
  return QPoint(r.X + r.Width / 2, r.Y + r.Height / 2);
}

// A fresh bar is 500 by 50, wider than tall, and reports horizontal. Its upper position starts at
// 10 even though the second thumb is off.
TEST(TrackBar2Test, ValuesAtCreation) {
  TTrackBar2 bar;
  EXPECT_EQ(bar.Min(), 0);
  EXPECT_EQ(bar.Max(), 20);
  EXPECT_EQ(bar.PositionL(), 0);
  EXPECT_EQ(bar.PositionU(), 10);
  EXPECT_FALSE(bar.SecondThumb());
  EXPECT_EQ(bar.SmallChange(), 1);
  EXPECT_EQ(bar.LargeChange(), 2);
  EXPECT_EQ(bar.Orientation(), toHorizontal);
  EXPECT_EQ(bar.TrackSize(), 10);
  EXPECT_EQ(bar.TrackStyle(), trLowered);
  EXPECT_EQ(bar.TrackColor(), QColor(Qt::white));
  EXPECT_EQ(bar.TickSize(), 6);
  EXPECT_EQ(bar.TickStyle(), tiRaisedSquare);
  EXPECT_EQ(bar.TickOrientation(), toBoth);
  EXPECT_EQ(bar.TickInterval(), 1);
  EXPECT_EQ(bar.ThumbSize(), 20);
  EXPECT_EQ(bar.ThumbStyle(), tsRaisedRectangle);
  EXPECT_TRUE(bar.DitherThumb());
  EXPECT_FALSE(bar.TrackingL());
  EXPECT_FALSE(bar.TrackingU());
  EXPECT_EQ(bar.size(), QSize(500, 50));
  EXPECT_EQ(bar.focusPolicy(), Qt::StrongFocus);
}

// With two thumbs, the lower position stays at least one below the upper, and the upper at least
// one above the lower. With one thumb, the lower runs up to Max regardless of the upper. A value
// that is clamped back to the current position still fires once, while setting exactly the current
// value fires nothing.
TEST(TrackBar2Test, PositionSettersConstrainAndNotify) {
  struct TCase {
    const char* Name;
    bool SecondThumb;
    int L, U;  // starting positions
    bool SetUpper;
    int Value;
    int WantL, WantU;
    int WantChanges;
  };
  const TCase cases[] = {
      {"lower at the upper becomes one below", true, 3, 10, false, 10, 9, 10, 1},
      {"lower above the upper becomes one below", true, 3, 10, false, 15, 9, 10, 1},
      {"lower below the upper is kept", true, 3, 10, false, 5, 5, 10, 1},
      {"lower below min is clamped", true, 3, 10, false, -4, 0, 10, 1},
      {"upper at the lower becomes one above", true, 3, 10, true, 3, 3, 4, 1},
      {"upper below the lower becomes one above", true, 3, 10, true, 1, 3, 4, 1},
      {"upper above max becomes max", true, 3, 10, true, 25, 3, 20, 1},
      {"single thumb clamped to max", false, 3, 10, false, 30, 20, 10, 1},
      {"single thumb may pass the upper", false, 3, 10, false, 15, 15, 10, 1},
      {"out of range fires even when clamped to the same value", false, 0, 10, false, -5, 0, 10, 1},
      {"max and beyond fires again", false, 20, 10, false, 21, 20, 10, 1},
      {"the same value changes nothing", false, 3, 10, false, 3, 3, 10, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTrackBar2 bar;
    bar.SetPositionU(c.U);
    bar.SetSecondThumb(c.SecondThumb);
    bar.SetPositionL(c.L);
    int changes = 0;
    // The handler is attached after the starting positions are set, so only the setter under test
    // is counted.
    bar.SetOnChange([&](TTrackBar2*) { ++changes; });
    if (c.SetUpper)
      bar.SetPositionU(c.Value);
    else
      bar.SetPositionL(c.Value);
    EXPECT_EQ(bar.PositionL(), c.WantL);
    EXPECT_EQ(bar.PositionU(), c.WantU);
    EXPECT_EQ(changes, c.WantChanges);
  }
}

// Records the area of every repaint.
class TRecordingBar : public TTrackBar2 {
 public:
  // Union of every repaint region since the test last cleared it.
  QRegion Painted;

 protected:
  // Records the region and then lets the base class paint, so the bar draws as usual.
  void paintEvent(QPaintEvent* event) override {
    Painted += event->region();
    TTrackBar2::paintEvent(event);
  }
};

// The bounding box of the repaint must equal the span from the leftmost to the rightmost thumb
// edge before and after the move, at full bar height. With two thumbs, both thumbs count in the
// span.
TEST(TrackBar2Test, MovingAThumbRepaintsOnlyTheSpanItCrossed) {
  TRecordingBar bar;
  bar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
  struct TCase {
    const char* Name;
    bool SecondThumb;
    bool Upper;
    int Value;
  };
  const TCase cases[] = {
      {"single thumb to the right", false, false, 4},
      {"single thumb back left", false, false, 1},
      {"upper thumb of a range", true, true, 14},
      {"lower thumb of a range", true, false, 6},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    bar.SetSecondThumb(c.SecondThumb);
    // Lets the repaint caused by toggling the second thumb finish before Painted is cleared, so it
    // does not enter the measured area.
    QCoreApplication::processEvents();
    auto span = [&] {
      const TBarRect l = bar.LowerThumbRect();
      const TBarRect u = bar.UpperThumbRect();
      int from = l.X, to = l.X + l.Width;
      if (c.SecondThumb) {
        from = std::min(from, u.X);
        to = std::max(to, u.X + u.Width);
      }
      return std::pair(from, to);
    };
    const auto before = span();
    bar.Painted = QRegion();
    if (c.Upper)
      bar.SetPositionU(c.Value);
    else
      bar.SetPositionL(c.Value);
    // Repainting is queued, so the test waits until some region has been recorded.
    ASSERT_TRUE(test::WaitUntil([&] { return !bar.Painted.isEmpty(); }));
    const auto after = span();
    const QRect want(std::min(before.first, after.first), 0,
                     std::max(before.second, after.second) - std::min(before.first, after.first),
                     bar.height());
    EXPECT_EQ(bar.Painted.boundingRect(), want);
  }
  // An odd track size is lowered to the even size below it: 9 is stored as 8.
  bar.SetTrackSize(9);
  EXPECT_EQ(bar.TrackSize(), 8) << "the track is an even number of pixels thick";
}

// SetMax lowers the upper position only when it lies above the new maximum. It leaves a single
// lower thumb above the maximum untouched and fires nothing. The next SetPositionL then clamps to
// the new maximum. SetMin, by contrast, raises the lower thumb at once.
TEST(TrackBar2Test, LoweringMaxLeavesASingleThumbAboveUntilSetAgain) {
  TTrackBar2 bar;
  bar.SetPositionL(15);
  int changes = 0;
  bar.SetOnChange([&](TTrackBar2*) { ++changes; });
  bar.SetMax(10);
  EXPECT_EQ(bar.PositionL(), 15);
  EXPECT_EQ(bar.PositionU(), 10);  // not above: kept
  EXPECT_EQ(changes, 0);
  bar.SetMax(5);
  EXPECT_EQ(bar.PositionU(), 5);  // the upper thumb follows the maximum down
  bar.SetPositionL(12);
  EXPECT_EQ(bar.PositionL(), 5);

  bar.SetMin(8);  // raises the lower thumb
  EXPECT_EQ(bar.PositionL(), 8);
}

// A Shift-press steps from 0 by SmallChange 3 toward the pointer. A plain press at 245 gives (245
// - 5) * 20 / 480 = 10.
TEST(TrackBar2Test, PressesMoveTheThumb) {
  TBar t;
  TTrackBar2& bar = t.Bar;
  bar.SetSmallChange(3);
  // 500 wide, thumb size 20: values spread over 480 pixels from a pointer offset of 5.
  const int y = 25;
  QTest::mouseClick(&bar, Qt::LeftButton, Qt::ShiftModifier, QPoint(245, y));
  EXPECT_EQ(bar.PositionL(), 3) << "a Shift-press moves by SmallChange toward the pointer";
  QTest::mouseClick(&bar, Qt::LeftButton, Qt::ShiftModifier, QPoint(4, y));
  EXPECT_EQ(bar.PositionL(), 0) << "and back toward a pointer on the left";
  QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(245, y));
  EXPECT_EQ(bar.PositionL(), 10) << "a plain press moves it to the pointer's value";
  QTest::mouseClick(&bar, Qt::RightButton, Qt::NoModifier, QPoint(450, y));
  EXPECT_EQ(bar.PositionL(), 10) << "only the left button";

  // A press on the thumb drags it until the button is released.
  const QPoint onThumb = Centre(bar.LowerThumbRect());
  const int before = t.Changes;
  QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, onThumb);
  EXPECT_TRUE(bar.TrackingL());
  EXPECT_EQ(bar.PositionL(), 10);
  EXPECT_EQ(t.Changes, before) << "grabbing the thumb does not move it";
  // The move is built directly so that it carries LeftButton among the held buttons, as a drag
  // does. 389 maps to 16.
  QMouseEvent move(QEvent::MouseMove, QPointF(389, y), bar.mapToGlobal(QPointF(389, y)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&bar, &move);
  EXPECT_EQ(bar.PositionL(), 16);  // (389 - 5) * 20 / 480
  QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(389, y));
  EXPECT_FALSE(bar.TrackingL());
}

// A plain press moves only the thumb on the pointer's side, straight to the pointer's value. A
// press at 197 gives (197 - 5) * 20 / 480 = 8 for the lower thumb, and 245 gives 10.
TEST(TrackBar2Test, TwoThumbsAPressConcernsTheNearerSide) {
  TBar t;
  TTrackBar2& bar = t.Bar;
  bar.SetSecondThumb(true);
  bar.SetPositionL(4);
  bar.SetPositionU(12);
  const int y = 25;
  // Thumbs start at 5 + 480 * v / 20: the lower at 101..111, the upper at 293..303; they divide
  // at 202.
  QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(197, y));
  EXPECT_EQ(bar.PositionL(), 8);
  EXPECT_EQ(bar.PositionU(), 12);
  // The lower thumb now ends at 207: the thumbs divide at 250.
  QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(245, y));
  EXPECT_EQ(bar.PositionL(), 10);
  EXPECT_EQ(bar.PositionU(), 12);
  // With the lower thumb at 245..255 and the upper one starting at 293, 280 is nearer the upper
  // thumb. The upper thumb moves to (280 - 5) * 20 / 480 = 11.
  QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(280, y));
  EXPECT_EQ(bar.PositionL(), 10);
  EXPECT_EQ(bar.PositionU(), 11);
  // 485 gives (485 - 5) * 20 / 480 = 20, the maximum.
  QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(485, y));
  EXPECT_EQ(bar.PositionU(), 20);

  // A press on the upper thumb starts tracking only that thumb.
  QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, Centre(bar.UpperThumbRect()));
  EXPECT_TRUE(bar.TrackingU());
  EXPECT_FALSE(bar.TrackingL());
  QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, Centre(bar.UpperThumbRect()));
  EXPECT_FALSE(bar.TrackingU());
}

// Right and Up add SmallChange and PageUp adds LargeChange. Left, Down and PageDown subtract them.
// Without a second thumb every key acts on the lower thumb. Once the second thumb is on, Shift
// sends the step to the upper thumb.
TEST(TrackBar2Test, KeysStepTheThumbs) {
  TBar t;
  TTrackBar2& bar = t.Bar;
  bar.SetSmallChange(1);
  bar.SetLargeChange(5);
  // Key clicks go to the focused widget, so the bar takes focus first.
  bar.setFocus();
  struct TKey {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    int WantL, WantU;
  };
  const TKey singleThumb[] = {
      {Qt::Key_Right, Qt::NoModifier, 1, 10},    {Qt::Key_Up, Qt::NoModifier, 2, 10},
      {Qt::Key_PageUp, Qt::NoModifier, 7, 10},   {Qt::Key_Left, Qt::NoModifier, 6, 10},
      {Qt::Key_Down, Qt::NoModifier, 5, 10},     {Qt::Key_PageDown, Qt::NoModifier, 0, 10},
      {Qt::Key_Right, Qt::ShiftModifier, 1, 10},  // Shift without a second thumb: the lower one
  };
  for (const TKey& k : singleThumb) {
    QTest::keyClick(&bar, k.Key, k.Modifiers);
    EXPECT_EQ(bar.PositionL(), k.WantL) << k.Key;
    EXPECT_EQ(bar.PositionU(), k.WantU) << k.Key;
  }
  bar.SetSecondThumb(true);
  QTest::keyClick(&bar, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(bar.PositionU(), 11);
  QTest::keyClick(&bar, Qt::Key_PageDown, Qt::ShiftModifier);
  EXPECT_EQ(bar.PositionU(), 6);
  QTest::keyClick(&bar, Qt::Key_Right);
  EXPECT_EQ(bar.PositionL(), 2);
  EXPECT_EQ(bar.PositionU(), 6);
}

// Making the bar taller than wide turns it vertical, and values count from the bottom. A square
// size keeps the orientation it had, and setting horizontal on a tall bar swaps it back to 500 by
// 50.
TEST(TrackBar2Test, ATallBarIsVerticalAndCountsFromTheBottom) {
  TBar t;
  TTrackBar2& bar = t.Bar;
  bar.resize(50, 500);
  EXPECT_EQ(bar.Orientation(), toVertical);
  const int x = 25;
  QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(x, 470));
  EXPECT_EQ(bar.PositionL(), 1);  // 20 - (470 + 5) * 20 / 480
  QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(x, 245));
  EXPECT_EQ(bar.PositionL(), 10);
  QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(x, 10));
  EXPECT_EQ(bar.PositionL(), 20);
  EXPECT_LT(bar.LowerThumbRect().Y, 20) << "the maximum is drawn at the top";

  bar.resize(60, 60);
  EXPECT_EQ(bar.Orientation(), toVertical) << "a square bar keeps its orientation";
  bar.resize(50, 500);
  bar.SetOrientation(toHorizontal);
  EXPECT_EQ(bar.size(), QSize(500, 50));
  EXPECT_EQ(bar.Orientation(), toHorizontal);
}

// The track length is the 500-pixel width less the 20-pixel thumb size, and the rectangle style
// offsets pointers by 5. ValueAtPointer inverts ThumbStart for each value from 0 to 20. Each 10 by
// 20 thumb stays inside the bar.
TEST(TrackBarGeometryTest, PointerValuesAndThumbPlaces) {
  TTrackBarShape shape{500, 50, 0, 20, 20, false, tsRaisedRectangle};
  EXPECT_EQ(TrackLength(shape), 480);
  EXPECT_EQ(ThumbOffset(shape), 5);
  for (int v = 0; v <= 20; ++v) {
    EXPECT_EQ(ValueAtPointer(shape, ThumbStart(shape, v)), v) << v;
    const TBarRect thumb = ThumbRect(shape, v);
    EXPECT_EQ(thumb.Width, 10);
    EXPECT_EQ(thumb.Height, 20);
    EXPECT_GE(thumb.X, 0);
    EXPECT_LE(thumb.X + thumb.Width, 500);
  }
  EXPECT_EQ(ValueAtPointer(shape, 0), 0);  // (0 - 5) * 20 / 480 truncates toward zero
  EXPECT_EQ(ValueAtPointer(shape, 600), 24) << "not clamped: the setters do that";

  // A user-drawn thumb has no offset, so 240 maps to 240 * 20 / 480 = 10.
  shape.ThumbStyle = tsUserDrawn;
  EXPECT_EQ(ThumbOffset(shape), 0);
  EXPECT_EQ(ValueAtPointer(shape, 240), 10);

  // A range that starts above 0 is not offset by Min.
  TTrackBarShape offset{500, 50, 10, 30, 20, false, tsUserDrawn};
  EXPECT_EQ(ValueAtPointer(offset, 240), 10);

  // Degenerate bars give values, never a division by zero.
  TTrackBarShape empty{500, 50, 5, 5, 20, false, tsRaisedRectangle};
  // When Min equals Max, or the bar is no wider than its thumb, the functions still return values.
  // The empty range gives 0 and places value 5 at 5.
  EXPECT_EQ(ValueAtPointer(empty, 100), 0);
  EXPECT_EQ(ThumbStart(empty, 5), 5);
  TTrackBarShape tiny{10, 50, 0, 20, 20, false, tsRaisedRectangle};
  EXPECT_EQ(ValueAtPointer(tiny, 5), 0);

  // Vertical swaps the thumb's width and height, and higher values sit at smaller coordinates.
  TTrackBarShape vertical{500, 50, 0, 20, 20, true, tsRaisedRectangle};
  EXPECT_EQ(ValueAtPointer(vertical, 245), 10);
  EXPECT_LT(ThumbStart(vertical, 20), ThumbStart(vertical, 0));
  EXPECT_EQ(ThumbRect(vertical, 0).Width, 20);
  EXPECT_EQ(ThumbRect(vertical, 0).Height, 10);

  // With the second-thumb flag true, ConstrainLower holds 15 at one below the upper 10. With the
  // flag false, it only clamps to the maximum 10. ConstrainUpper holds 25 at the maximum 20, and
  // raises 2 to one above the lower 3. StepToward moves 5 by 2 toward 9 or 1, and stays at 5 when
  // the target is 5.
  EXPECT_EQ(ConstrainLower(15, 0, 20, true, 10), 9);
  EXPECT_EQ(ConstrainLower(15, 0, 10, false, 3), 10);
  EXPECT_EQ(ConstrainUpper(25, 20, 3), 20);
  EXPECT_EQ(ConstrainUpper(2, 20, 3), 4);
  EXPECT_EQ(StepToward(5, 9, 2), 7);
  EXPECT_EQ(StepToward(5, 1, 2), 3);
  EXPECT_EQ(StepToward(5, 5, 2), 5);
}

// One grab calls every user-drawn hook in a fixed order: OnPaint, the track, each tick from 0 to
// 4, then the lower thumb and the upper thumb. The fill made by the track hook survives into the
// image.
TEST(TrackBar2Test, UserDrawnPartsAreCalledInPaintOrder) {
  TTrackBar2 bar;
  bar.resize(220, 30);
  bar.SetMax(4);
  bar.SetSecondThumb(true);
  bar.SetPositionU(3);
  bar.SetPositionL(1);
  bar.SetTrackStyle(trUserDrawn);
  bar.SetTickStyle(tiUserDrawn);
  bar.SetThumbStyle(tsUserDrawn);
  bar.SetTickOrientation(toTopLeft);
  std::vector<std::string> calls;
  bar.SetOnPaint([&](TTrackBar2*, QPainter&) { calls.push_back("paint"); });
  bar.SetOnDrawTrack([&](TTrackBar2*, QPainter& canvas) {
    calls.push_back("track");
    canvas.fillRect(bar.rect(), QColor(0x18, 0x34, 0x5B));
  });
  bar.SetOnDrawTick([&](TTrackBar2*, QPainter&, int x, int y, int position) {
    calls.push_back("tick " + std::to_string(position) + " at " + std::to_string(x) + "," +
                    std::to_string(y));
  });
  bar.SetOnDrawThumb([&](TTrackBar2*, QPainter&, int x, int y) {
    calls.push_back("thumb at " + std::to_string(x) + "," + std::to_string(y));
  });
  // grab renders the widget into a pixmap, which runs the paint that calls the hooks.
  const QImage image = bar.grab().toImage();
  // 220 wide, thumb 20: values 0..4 spread over 200 pixels, thumbs starting at 50 * v.
  const std::vector<std::string> want = {"paint",           "track",           "tick 0 at 5,2",
                                         "tick 1 at 55,2",  "tick 2 at 105,2", "tick 3 at 155,2",
                                         "tick 4 at 205,2", "thumb at 50,5",   "thumb at 150,5"};
  EXPECT_EQ(calls, want);
  EXPECT_EQ(image.pixelColor(100, 28), QColor(0x18, 0x34, 0x5B));
}

// Six 300 by 50 bars with different style combinations and one vertical bar are laid out and saved
// as a screenshot. A lowered track is black on its outer top edge, grey just inside and white at
// the bottom, with the track colour inside. A raised thumb is white on its left edge and black on
// its right.
TEST(TrackBar2Test, BuiltInStylesDrawTrackTicksAndThumbs) {
  QWidget sheet;
  auto* grid = new QGridLayout(&sheet);
  auto add = [&](int row, TTrackStyle track, TTickStyle tick, TThumbStyle thumb, bool enabled) {
    auto* bar = new TTrackBar2(&sheet);
    bar->setFixedSize(300, 50);
    bar->SetTrackStyle(track);
    bar->SetTickStyle(tick);
    bar->SetThumbStyle(thumb);
    bar->SetPositionL(6);
    bar->setEnabled(enabled);
    grid->addWidget(bar, row, 0);
    return bar;
  };
  TTrackBar2* lowered = add(0, trLowered, tiRaisedSquare, tsRaisedRectangle, true);
  add(1, trRaised, tiLoweredSquare, tsLoweredRectangle, true);
  TTrackBar2* flat = add(2, trFlat, tiLine, tsRectangle, true);
  add(3, trFlat, tiSquare, tsMediumPointer, true);
  TTrackBar2* disabled = add(4, trLowered, tiRaisedSquare, tsRaisedRectangle, false);
  auto* range = add(5, trLowered, tiLine, tsRaisedRectangle, true);
  range->SetSecondThumb(true);
  range->SetPositionU(15);
  auto* vertical = new TTrackBar2(&sheet);
  vertical->resize(50, 300);
  vertical->setFixedSize(50, 300);
  vertical->SetPositionL(15);
  // The vertical bar spans all six rows of the second column.
  grid->addWidget(vertical, 0, 1, 6, 1);
  sheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  SaveScreenshot(&sheet, QStringLiteral("trackbar-styles"));

  const QImage image = lowered->grab().toImage();
  // This track rectangle is reused for the flat and disabled bars, which have the same fixed size.
  const TBarRect track = TrackRect(lowered->Shape(), lowered->TrackSize());
  EXPECT_EQ(track.Height, 10);
  EXPECT_EQ(image.pixelColor(track.X + 60, track.Y + 5), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(track.X + 60, track.Y), QColor(Qt::black))
      << "a lowered track's outer edge is dark at the top";
  EXPECT_EQ(image.pixelColor(track.X + 60, track.Y + 1), QColor(0x80, 0x80, 0x80));
  EXPECT_EQ(image.pixelColor(track.X + 60, track.Y + track.Height - 1), QColor(Qt::white));
  const TBarRect thumb = lowered->LowerThumbRect();
  EXPECT_EQ(image.pixelColor(thumb.X, thumb.Y + 5), QColor(Qt::white))
      << "a raised thumb is light at the left";
  EXPECT_EQ(image.pixelColor(thumb.X + thumb.Width - 1, thumb.Y + 5), QColor(Qt::black));
  // Square ticks at the top and the bottom (toBoth), 2 pixels inside the edges.
  const int tickX = ValuePixel(lowered->Shape(), 0);
  EXPECT_EQ(image.pixelColor(tickX, 2), QColor(Qt::white));
  // y = 50 - 6 - 2 = 42 lies in a 6-pixel tick that ends 2 pixels above the bottom edge.
  EXPECT_EQ(image.pixelColor(tickX, 50 - 6 - 2), QColor(Qt::white));

  const QImage flatImage = flat->grab().toImage();
  EXPECT_EQ(flatImage.pixelColor(track.X + 60, track.Y), QColor(Qt::white)) << "no bevel";
  const TBarRect flatThumb = flat->LowerThumbRect();
  EXPECT_EQ(flatImage.pixelColor(flatThumb.X, flatThumb.Y + 5), QColor(Qt::black));

  // Disabled: the track is a checkerboard of its colour and grey, the thumb dithered.
  const QImage off = disabled->grab().toImage();
  // Neighbouring track pixels differ, and one of them is 0xC0 grey, as in a checkerboard.
  const QColor a = off.pixelColor(track.X + 60, track.Y + 4);
  const QColor b = off.pixelColor(track.X + 61, track.Y + 4);
  EXPECT_NE(a, b);
  EXPECT_TRUE(a == QColor(0xC0, 0xC0, 0xC0) || b == QColor(0xC0, 0xC0, 0xC0));
  // Neighbouring thumb pixels differ, as dithering gives.
  const QColor c = off.pixelColor(thumb.X + 4, thumb.Y + 8);
  const QColor d = off.pixelColor(thumb.X + 5, thumb.Y + 8);
  EXPECT_NE(c, d);
}

}  // namespace
}  // namespace marten
