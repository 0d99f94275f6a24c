#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include "editing/RectTracker.h"
#include "support/gui/GuiTest.h"

namespace marten {
namespace {

// A picture to lay the tracker over: light on the left, dark on the right.
class TBackdrop : public QWidget {
 public:
  TBackdrop() { resize(300, 200); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(0, 0, 150, 200, QColor(230, 230, 200));
    p.fillRect(150, 0, 150, 200, QColor(20, 30, 60));
  }
};

// Mouse events in the tracker's own coordinates at the moment they are sent, as Qt delivers them.
void Send(TRectTracker* t, QEvent::Type type, QPoint parentPoint, Qt::MouseButtons held) {
  const QPointF own = parentPoint - t->pos();
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, own, t->mapToGlobal(own), button, held, Qt::NoModifier);
  QApplication::sendEvent(t, &event);
}

struct RectTrackerWidget : ::testing::Test {
  RectTrackerWidget() {
    tracker = new TRectTracker(&backdrop);
    tracker->SetBounds({100, 50, 65, 65});
    tracker->OnChange = [this](TRectTracker*, const QRect& r) { changes.push_back(r); };
  }
  // Presses at `from` (parent coordinates), moves in single pixels by (dx, dy), releases.
  void Drag(QPoint from, int dx, int dy) {
    Send(tracker, QEvent::MouseButtonPress, from, Qt::LeftButton);
    QPoint at = from;
    const int steps = std::max(std::abs(dx), std::abs(dy));
    for (int i = 1; i <= steps; ++i) {
      const QPoint next = from + QPoint(dx * i / steps, dy * i / steps);
      if (next == at) continue;
      at = next;
      Send(tracker, QEvent::MouseMove, at, Qt::LeftButton);
    }
    Send(tracker, QEvent::MouseButtonRelease, at, Qt::NoButton);
  }

  TBackdrop backdrop;
  TRectTracker* tracker;
  std::vector<QRect> changes;
};

TEST_F(RectTrackerWidget, ClickWithoutMovementRaisesNoChange) {
  Drag({132, 82}, 0, 0);
  Drag({100, 80}, 0, 0);  // on the left handle
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(tracker->Bounds(), (TTrackerBounds{100, 50, 65, 65}));
}

TEST_F(RectTrackerWidget, LeftHandleStopsAtTenAndEnlargesBackAndChangeReportsTheOutline) {
  // The left handle of a 65 x 65 tracker is at (0, 30).
  Drag({102, 82}, 80, 0);
  EXPECT_EQ(tracker->Bounds(), (TTrackerBounds{155, 50, 10, 65}));
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0], QRect(157, 52, 6, 61));
  Drag({157, 82}, -40, 0);
  EXPECT_EQ(tracker->Bounds(), (TTrackerBounds{115, 50, 50, 65}));
  EXPECT_EQ(changes.size(), 2u);
}

TEST_F(RectTrackerWidget, MoveAndCornerDragsAndTheCursorOfEachZone) {
  Drag({130, 80}, 25, -10);
  EXPECT_EQ(tracker->Bounds(), (TTrackerBounds{125, 40, 65, 65}));
  Drag({125 + 62, 40 + 62}, 10, 20);  // bottom-right handle
  EXPECT_EQ(tracker->Bounds(), (TTrackerBounds{125, 40, 75, 85}));

  const struct {
    QPoint Own;
    TTrackerZone Zone;
    Qt::CursorShape Cursor;
  } zones[] = {
      {{1, 1}, tzTopLeft, Qt::SizeFDiagCursor}, {{73, 1}, tzTopRight, Qt::SizeBDiagCursor},
      {{1, 40}, tzLeft, Qt::SizeHorCursor},     {{36, 83}, tzBottom, Qt::SizeVerCursor},
      {{30, 30}, tzMove, Qt::SizeAllCursor},    {{1, 20}, tzNone, Qt::ArrowCursor},
  };
  for (const auto& z : zones) {
    Send(tracker, QEvent::MouseMove, tracker->pos() + z.Own, Qt::NoButton);
    EXPECT_EQ(tracker->CursorZone(), z.Zone);
    EXPECT_EQ(tracker->cursor().shape(), z.Cursor);
  }
  EXPECT_EQ(tracker->Bounds(), (TTrackerBounds{125, 40, 75, 85})) << "moves without a button";
}

TEST_F(RectTrackerWidget, PaintsAnInvertedOutlineAndBlackHandles) {
  tracker->SetBounds({120, 40, 80, 100});  // across the light and the dark half
  backdrop.show();
  test::SaveScreenshot(&backdrop, "rect-tracker");
  const QImage shot = backdrop.grab().toImage();
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.pixelColor(120, 40), QColor(Qt::black));            // a corner handle
  EXPECT_EQ(shot.pixelColor(120 + 77, 40 + 48), QColor(Qt::black));  // the right handle
  // The dotted outline at x = 122 inverts the light half; on the dark half it turns light.
  int inverted = 0, lightened = 0;
  for (int y = 60; y < 120; ++y) {
    if (shot.pixelColor(122, y) == QColor(255 - 230, 255 - 230, 255 - 200)) ++inverted;
    if (shot.pixelColor(197, y) == QColor(255 - 20, 255 - 30, 255 - 60)) ++lightened;
  }
  // A dotted line: one pixel in three.
  EXPECT_GT(inverted, 15);
  EXPECT_GT(lightened, 15);
  EXPECT_EQ(shot.pixelColor(140, 90), QColor(230, 230, 200)) << "the inside is not painted";
}

}  // namespace
}  // namespace marten
