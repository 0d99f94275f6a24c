// The crop rectangle tracker: a dotted outline with eight handles over the crop window's source
// picture, moved or resized by dragging with the left button. It knows nothing of pictures or
// crop values; its owner keeps it inside the picture and reads the crop from it. GUI thread only.
#pragma once

#include <QRect>
#include <QWidget>
#include <functional>

#include "editing/RectTrackerGeometry.h"

class QMouseEvent;

namespace marten {

class TRectTracker : public QWidget {
  Q_OBJECT

 public:
  explicit TRectTracker(QWidget* parent);

  // Raised after the tracker's own handling of each event.
  std::function<void(TRectTracker* sender, QMouseEvent* event)> OnMouseDown;
  std::function<void(TRectTracker* sender, QMouseEvent* event)> OnMouseMove;
  std::function<void(TRectTracker* sender, QMouseEvent* event)> OnMouseUp;
  // At button-up when the drag changed the bounds; the outline's rectangle in the parent's
  // coordinates.
  std::function<void(TRectTracker* sender, const QRect& trackRect)> OnChange;

  TTrackerBounds Bounds() const;
  void SetBounds(const TTrackerBounds& bounds);
  // The outline's rectangle (2 pixels inside the bounds) in the parent's coordinates.
  QRect TrackRect() const;
  // The zone under the pointer, as its cursor shows it; tzMove tells a move from a resize.
  TTrackerZone CursorZone() const { return cursorZone_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void ShowZoneAt(QPoint own);

  TTrackerZone dragZone_ = tzNone;
  TTrackerDrag drag_;
  TTrackerBounds boundsAtDown_;
  TTrackerZone cursorZone_ = tzNone;
};

}  // namespace marten
