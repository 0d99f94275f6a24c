#include "editing/RectTracker.h"

#include <QMouseEvent>
#include <QPainter>

namespace marten {
namespace {

Qt::CursorShape CursorOf(TTrackerZone zone) {
  switch (zone) {
    case tzTopLeft:
    case tzBottomRight:
      return Qt::SizeFDiagCursor;
    case tzTopRight:
    case tzBottomLeft:
      return Qt::SizeBDiagCursor;
    case tzLeft:
    case tzRight:
      return Qt::SizeHorCursor;
    case tzTop:
    case tzBottom:
      return Qt::SizeVerCursor;
    case tzMove:
      return Qt::SizeAllCursor;
    case tzNone:
      break;
  }
  return Qt::ArrowCursor;
}

}  // namespace

TRectTracker::TRectTracker(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("RectTracker"));
  setMinimumSize(kTrackerMinSize, kTrackerMinSize);
  setMouseTracking(true);  // the cursor follows the zones without a button held
  resize(65, 65);
}

TTrackerBounds TRectTracker::Bounds() const {
  return {x(), y(), width(), height()};
}

void TRectTracker::SetBounds(const TTrackerBounds& b) {
  setGeometry(b.Left, b.Top, std::max(b.Width, kTrackerMinSize),
              std::max(b.Height, kTrackerMinSize));
}

QRect TRectTracker::TrackRect() const {
  return QRect(QPoint(x() + 2, y() + 2), QPoint(x() + width() - 3, y() + height() - 3));
}

void TRectTracker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The outline inverts what lies beneath, so it shows on dark and light pictures alike.
  p.setCompositionMode(QPainter::RasterOp_NotDestination);
  p.setPen(QPen(Qt::black, 1, Qt::DotLine));
  p.setBrush(Qt::NoBrush);
  p.drawRect(2, 2, width() - 5, height() - 5);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  for (const TTrackerPoint& h : TrackerHandles(width(), height())) {
    p.fillRect(h.X, h.Y, kTrackerHandleSize, kTrackerHandleSize, Qt::black);
  }
}

void TRectTracker::ShowZoneAt(QPoint own) {
  cursorZone_ = TrackerZoneAt(width(), height(), own.x(), own.y());
  setCursor(CursorOf(cursorZone_));
}

void TRectTracker::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const QPoint own = event->position().toPoint();
    boundsAtDown_ = Bounds();
    drag_ = {boundsAtDown_, own.x(), own.y()};
    dragZone_ = TrackerZoneAt(width(), height(), own.x(), own.y());
    ShowZoneAt(own);
  }
  if (OnMouseDown) OnMouseDown(this, event);
}

void TRectTracker::mouseMoveEvent(QMouseEvent* event) {
  QPoint own = event->position().toPoint();
  if (dragZone_ != tzNone && (event->buttons() & Qt::LeftButton)) {
    drag_.Bounds = Bounds();
    drag_ = TrackerDragStep(dragZone_, drag_, own.x(), own.y());
    const TTrackerBounds before = Bounds();
    SetBounds(drag_.Bounds);
    own -= QPoint(x() - before.Left, y() - before.Top);
  }
  ShowZoneAt(own);
  if (OnMouseMove) OnMouseMove(this, event);
}

void TRectTracker::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && dragZone_ != tzNone) {
    dragZone_ = tzNone;
    drag_.LastX = drag_.LastY = -1;
    if (Bounds() != boundsAtDown_ && OnChange) OnChange(this, TrackRect());
  }
  if (OnMouseUp) OnMouseUp(this, event);
}

}  // namespace marten
