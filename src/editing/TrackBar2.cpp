#include "editing/TrackBar2.h"

#include "editing/TrackBarAccessible.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <algorithm>

namespace marten {

namespace {

const QColor kLightGrey(0xC0, 0xC0, 0xC0);
const QColor kDarkGrey(0x80, 0x80, 0x80);

QRect ToQRect(const TBarRect& r) {
  return QRect(r.X, r.Y, r.Width, r.Height);
}

// An 8 x 8 checkerboard of `color` and grey (dark grey when the colour is that light grey).
QBrush CheckerBrush(const QColor& color) {
  const QColor grey = color.rgb() == kLightGrey.rgb() ? kDarkGrey : kLightGrey;
  QImage pattern(8, 8, QImage::Format_RGB32);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) pattern.setPixel(x, y, ((x + y) % 2 ? grey : color).rgb());
  }
  return QBrush(pattern);
}

QColor ButtonFace() {
  return QApplication::palette().color(QPalette::Active, QPalette::Button);
}

}  // namespace

void DrawBevel(QPainter& canvas, const QRect& rect, bool raised) {
  if (rect.width() < 2 || rect.height() < 2) return;
  const QColor outerLight = raised ? Qt::white : Qt::black;
  const QColor outerDark = raised ? Qt::black : Qt::white;
  const QColor innerLight = raised ? kLightGrey : kDarkGrey;
  const QColor innerDark = raised ? kDarkGrey : kLightGrey;
  auto edge = [&](const QRect& r, const QColor& light, const QColor& dark) {
    canvas.setPen(light);
    canvas.drawLine(r.topLeft(), r.topRight());
    canvas.drawLine(r.topLeft(), r.bottomLeft());
    canvas.setPen(dark);
    canvas.drawLine(r.bottomLeft(), r.bottomRight());
    canvas.drawLine(r.topRight(), r.bottomRight());
  };
  edge(rect, outerLight, outerDark);
  if (rect.width() > 2 && rect.height() > 2)
    edge(rect.adjusted(1, 1, -1, -1), innerLight, innerDark);
}

TTrackBar2::TTrackBar2(QWidget* parent) : QWidget(parent) {
  // Before anything asks for this bar's interface: Qt keeps the first one it made for a widget.
  InstallTrackBarAccessibility();
  tickColor_ = ButtonFace();
  thumbColor_ = ButtonFace();
  setFocusPolicy(Qt::StrongFocus);
  resize(500, 50);
  Rebuild();
}

TTrackBarShape TTrackBar2::Shape() const {
  const bool vertical = Orientation() == toVertical;
  TTrackBarShape shape;
  shape.Along = vertical ? height() : width();
  shape.Across = vertical ? width() : height();
  shape.Min = min_;
  shape.Max = max_;
  shape.ThumbSize = thumbSize_;
  shape.Vertical = vertical;
  shape.ThumbStyle = thumbStyle_;
  return shape;
}

TTrackBarOrientation TTrackBar2::Orientation() const {
  if (height() > width()) return toVertical;
  if (width() > height()) return toHorizontal;
  return orientation_;
}

void TTrackBar2::SetOrientation(TTrackBarOrientation value) {
  orientation_ = value;
  const bool tall = height() > width();
  const bool wide = width() > height();
  if ((value == toVertical && wide) || (value == toHorizontal && tall)) resize(height(), width());
  Rebuild();
}

void TTrackBar2::SetMin(int value) {
  min_ = value;
  if (positionL_ < min_) positionL_ = min_;
  Rebuild();
}

void TTrackBar2::SetMax(int value) {
  max_ = value;
  if (positionU_ > max_) positionU_ = max_;
  Rebuild();
}

void TTrackBar2::SetPositionL(int value) {
  if (value == positionL_) return;
  const QRect before = ThumbSpan();
  positionL_ = ConstrainLower(value, min_, max_, secondThumb_, positionU_);
  Changed();
  update(before | ThumbSpan());
}

void TTrackBar2::SetPositionU(int value) {
  if (value == positionU_) return;
  const QRect before = ThumbSpan();
  positionU_ = ConstrainUpper(value, max_, positionL_);
  Changed();
  update(before | ThumbSpan());
}

QRect TTrackBar2::ThumbSpan() const {
  // Across the whole bar: an owner drawing the part left of the thumb changes it too; with two
  // thumbs, the line between them moves as well.
  QRect thumbs = ToQRect(LowerThumbRect());
  if (secondThumb_) thumbs |= ToQRect(UpperThumbRect());
  if (Orientation() == toVertical) return QRect(0, thumbs.y(), width(), thumbs.height());
  return QRect(thumbs.x(), 0, thumbs.width(), height());
}

void TTrackBar2::SetSecondThumb(bool value) {
  secondThumb_ = value;
  Rebuild();
}

void TTrackBar2::SetTrackSize(int value) {
  trackSize_ = std::max(value, 0) & ~1;
  Rebuild();
}

void TTrackBar2::SetTrackStyle(TTrackStyle value) {
  trackStyle_ = value;
  update();
}

void TTrackBar2::SetTrackColor(const QColor& value) {
  trackColor_ = value;
  Rebuild();
}

void TTrackBar2::SetTickSize(int value) {
  tickSize_ = value;
  Rebuild();
}

void TTrackBar2::SetTickStyle(TTickStyle value) {
  tickStyle_ = value;
  Rebuild();
}

void TTrackBar2::SetTickColor(const QColor& value) {
  tickColor_ = value;
  Rebuild();
}

void TTrackBar2::SetTickOrientation(TTickOrientation value) {
  tickOrientation_ = value;
  update();
}

void TTrackBar2::SetTickInterval(int value) {
  tickInterval_ = value;
  update();
}

void TTrackBar2::SetThumbSize(int value) {
  thumbSize_ = std::max(value, 0);
  Rebuild();
}

void TTrackBar2::SetThumbStyle(TThumbStyle value) {
  thumbStyle_ = value;
  Rebuild();
}

void TTrackBar2::SetThumbColor(const QColor& value) {
  thumbColor_ = value;
  Rebuild();
}

void TTrackBar2::SetDitherThumb(bool value) {
  ditherThumb_ = value;
  update();
}

void TTrackBar2::Rebuild() {
  ComputeGeometry();
  BuildTick();
  BuildThumbs();
  BuildDisabledPattern();
  update();
}

void TTrackBar2::ComputeGeometry() {
  track_ = TrackRect(Shape(), trackSize_);
}

void TTrackBar2::DrawTrack(QPainter& canvas) {
  if (trackStyle_ == trUserDrawn) {
    DoDrawTrack(canvas);
    return;
  }
  const QRect rect = ToQRect(track_);
  if (rect.isEmpty()) return;
  canvas.fillRect(rect, isEnabled() ? QBrush(trackColor_) : disabledPattern_);
  if (trackStyle_ == trRaised || trackStyle_ == trLowered)
    DrawBevel(canvas, rect, trackStyle_ == trRaised);
}

void TTrackBar2::DoDrawTrack(QPainter& canvas) {
  if (onDrawTrack_) onDrawTrack_(this, canvas);
}

void TTrackBar2::BuildTick() {
  if (tickStyle_ == tiUserDrawn || tickStyle_ == tiLine || tickSize_ <= 0) {
    tick_ = QPixmap();
    return;
  }
  tick_ = QPixmap(tickSize_, tickSize_);
  tick_.fill(tickColor_);
  QPainter painter(&tick_);
  const QRect face(0, 0, tickSize_, tickSize_);
  if (tickStyle_ == tiSquare) {
    painter.setPen(Qt::black);
    painter.drawRect(face.adjusted(0, 0, -1, -1));
  } else {
    DrawBevel(painter, face, tickStyle_ == tiRaisedSquare);
  }
}

void TTrackBar2::DrawTicks(QPainter& canvas) {
  const int interval = std::max(tickInterval_, 1);
  const bool vertical = Orientation() == toVertical;
  const int across = vertical ? width() : height();
  std::vector<int> sides;
  if (tickOrientation_ != toBottomRight) sides.push_back(2);
  if (tickOrientation_ != toTopLeft) sides.push_back(across - tickSize_ - 2);
  const TTrackBarShape shape = Shape();
  int lastPixel = -1;
  for (long long v = min_; v <= max_; v += interval) {
    const int value = static_cast<int>(v);
    const int pixel = ValuePixel(shape, value);
    if (pixel == lastPixel) continue;  // a long range: one tick per pixel is enough
    lastPixel = pixel;
    for (int side : sides) {
      const int x = vertical ? side : pixel;
      const int y = vertical ? pixel : side;
      switch (tickStyle_) {
        case tiUserDrawn:
          DoDrawTick(canvas, x, y, value);
          break;
        case tiLine:
          canvas.setPen(tickColor_);
          if (vertical)
            canvas.drawLine(x, y, x + tickSize_ - 1, y);
          else
            canvas.drawLine(x, y, x, y + tickSize_ - 1);
          break;
        default:
          if (vertical)
            canvas.drawPixmap(x, y - tickSize_ / 2, tick_);
          else
            canvas.drawPixmap(x - tickSize_ / 2, y, tick_);
          break;
      }
    }
  }
}

void TTrackBar2::DoDrawTick(QPainter& canvas, int x, int y, int position) {
  if (onDrawTick_) onDrawTick_(this, canvas, x, y, position);
}

void TTrackBar2::BuildThumbs() {
  const QRect rect = ToQRect(LowerThumbRect());
  if (thumbStyle_ == tsUserDrawn || rect.isEmpty()) {
    thumb_ = disabledThumb_ = QPixmap();
    return;
  }
  const bool vertical = Orientation() == toVertical;
  auto build = [&](const QBrush& face) {
    QPixmap pixmap(rect.size());
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const QRect all(QPoint(0, 0), rect.size());
    if (IsRectangleThumb(thumbStyle_)) {
      painter.fillRect(all, face);
      if (thumbStyle_ == tsRectangle) {
        painter.setPen(Qt::black);
        painter.drawRect(all.adjusted(0, 0, -1, -1));
      } else {
        DrawBevel(painter, all, thumbStyle_ == tsRaisedRectangle);
      }
      return pixmap;
    }
    // The pointers: a body with a point toward the bottom (or right) side; the larger the
    // style, the longer the point.
    const int share = thumbStyle_ == tsSmallPointer ? 4 : thumbStyle_ == tsMediumPointer ? 3 : 2;
    QPolygon shape;
    if (vertical) {
      const int tip = all.width() - all.width() / share;
      shape << QPoint(0, 0) << QPoint(tip, 0) << QPoint(all.width() - 1, all.height() / 2)
            << QPoint(tip, all.height() - 1) << QPoint(0, all.height() - 1);
    } else {
      const int tip = all.height() - all.height() / share;
      shape << QPoint(0, 0) << QPoint(all.width() - 1, 0) << QPoint(all.width() - 1, tip)
            << QPoint(all.width() / 2, all.height() - 1) << QPoint(0, tip);
    }
    painter.setPen(Qt::black);
    painter.setBrush(face);
    painter.drawPolygon(shape);
    return pixmap;
  };
  thumb_ = build(QBrush(thumbColor_));
  disabledThumb_ = build(CheckerBrush(thumbColor_));
}

void TTrackBar2::DrawThumbs(QPainter& canvas) {
  const TBarRect lower = LowerThumbRect();
  const TBarRect upper = UpperThumbRect();
  if (thumbStyle_ == tsUserDrawn) {
    DoDrawThumb(canvas, lower.X, lower.Y);
    if (secondThumb_) DoDrawThumb(canvas, upper.X, upper.Y);
    return;
  }
  if (secondThumb_) {
    // A black line across the track midway between the two thumbs.
    const bool vertical = Orientation() == toVertical;
    canvas.setPen(Qt::black);
    if (vertical) {
      const int y = (lower.Y + upper.Y + upper.Height) / 2;
      canvas.drawLine(track_.X, y, track_.X + track_.Width - 1, y);
    } else {
      const int x = (lower.X + lower.Width + upper.X) / 2;
      canvas.drawLine(x, track_.Y, x, track_.Y + track_.Height - 1);
    }
  }
  const QPixmap& face = !isEnabled() && ditherThumb_ ? disabledThumb_ : thumb_;
  canvas.drawPixmap(lower.X, lower.Y, face);
  if (secondThumb_) canvas.drawPixmap(upper.X, upper.Y, face);
}

void TTrackBar2::DoDrawThumb(QPainter& canvas, int x, int y) {
  if (onDrawThumb_) onDrawThumb_(this, canvas, x, y);
}

void TTrackBar2::BuildDisabledPattern() {
  disabledPattern_ = CheckerBrush(trackColor_);
}

void TTrackBar2::Changed() {
  if (onChange_) onChange_(this);
}

void TTrackBar2::paintEvent(QPaintEvent*) {
  QPainter canvas(this);
  if (onPaint_) onPaint_(this, canvas);
  DrawTrack(canvas);
  DrawTicks(canvas);
  DrawThumbs(canvas);
}

void TTrackBar2::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  orientation_ = Orientation();
  Rebuild();
}

void TTrackBar2::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) update();
}

int TTrackBar2::Along(const QPoint& point) const {
  return Orientation() == toVertical ? point.y() : point.x();
}

void TTrackBar2::SetThumb(bool upper, int value) {
  if (upper)
    SetPositionU(value);
  else
    SetPositionL(value);
}

void TTrackBar2::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  const QPoint point = event->position().toPoint();
  const TTrackBarShape shape = Shape();
  const int along = Along(point);
  const bool upper = secondThumb_ && ConcernsUpperThumb(shape, positionL_, positionU_, along);
  const int position = upper ? positionU_ : positionL_;
  if (ThumbRect(shape, position).Contains(point.x(), point.y())) {
    (upper ? trackingU_ : trackingL_) = true;
    return;
  }
  const int value = ValueAtPointer(shape, along);
  if (event->modifiers() & Qt::ShiftModifier)
    SetThumb(upper, StepToward(position, value, smallChange_));
  else
    SetThumb(upper, value);
}

void TTrackBar2::mouseMoveEvent(QMouseEvent* event) {
  if (!trackingL_ && !trackingU_) return;
  SetThumb(trackingU_, ValueAtPointer(Shape(), Along(event->position().toPoint())));
}

void TTrackBar2::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  trackingL_ = trackingU_ = false;
}

void TTrackBar2::keyPressEvent(QKeyEvent* event) {
  const bool upper = secondThumb_ && (event->modifiers() & Qt::ShiftModifier);
  const int position = upper ? positionU_ : positionL_;
  int step = 0;
  switch (event->key()) {
    case Qt::Key_PageUp:
      step = largeChange_;
      break;
    case Qt::Key_PageDown:
      step = -largeChange_;
      break;
    case Qt::Key_Left:
    case Qt::Key_Down:
      step = -smallChange_;
      break;
    case Qt::Key_Up:
    case Qt::Key_Right:
      step = smallChange_;
      break;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  SetThumb(upper, position + step);
  event->accept();
}

}  // namespace marten
