// TTrackBar2: the program's slider, with one thumb or two delimiting a range. It serves as seek
// and volume bar of the preview panes and as range bar of the editing windows. It draws itself
// in one of its built-in styles, or lets its owner draw track, ticks and thumbs through
// OnDrawTrack, OnDrawTick and OnDrawThumb. The value/pixel rules are in TrackBarGeometry.h.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>
#include <functional>

#include "editing/TrackBarGeometry.h"

class QPainter;

namespace marten {

class TTrackBar2 : public QWidget {
  Q_OBJECT

 public:
  // Every event runs in the GUI thread, inside the call or paint that causes it.
  using TNotifyEvent = std::function<void(TTrackBar2* sender)>;
  using TPaintEvent = std::function<void(TTrackBar2* sender, QPainter& canvas)>;
  using TDrawThumbEvent = std::function<void(TTrackBar2* sender, QPainter& canvas, int x, int y)>;
  using TDrawTickEvent =
      std::function<void(TTrackBar2* sender, QPainter& canvas, int x, int y, int position)>;

  explicit TTrackBar2(QWidget* parent = nullptr);

  int Min() const { return min_; }
  void SetMin(int value);
  int Max() const { return max_; }
  void SetMax(int value);
  int PositionL() const { return positionL_; }
  void SetPositionL(int value);
  int PositionU() const { return positionU_; }
  void SetPositionU(int value);
  bool SecondThumb() const { return secondThumb_; }
  void SetSecondThumb(bool value);
  int SmallChange() const { return smallChange_; }
  void SetSmallChange(int value) { smallChange_ = value; }
  int LargeChange() const { return largeChange_; }
  void SetLargeChange(int value) { largeChange_ = value; }
  // Follows the shape: vertical while taller than wide, horizontal while wider than tall.
  TTrackBarOrientation Orientation() const;
  // Swaps width and height when the shape does not match.
  void SetOrientation(TTrackBarOrientation value);
  // Rounded down to an even number of pixels.
  int TrackSize() const { return trackSize_; }
  void SetTrackSize(int value);
  TTrackStyle TrackStyle() const { return trackStyle_; }
  void SetTrackStyle(TTrackStyle value);
  QColor TrackColor() const { return trackColor_; }
  void SetTrackColor(const QColor& value);
  int TickSize() const { return tickSize_; }
  void SetTickSize(int value);
  TTickStyle TickStyle() const { return tickStyle_; }
  void SetTickStyle(TTickStyle value);
  QColor TickColor() const { return tickColor_; }
  void SetTickColor(const QColor& value);
  TTickOrientation TickOrientation() const { return tickOrientation_; }
  void SetTickOrientation(TTickOrientation value);
  int TickInterval() const { return tickInterval_; }
  void SetTickInterval(int value);
  int ThumbSize() const { return thumbSize_; }
  void SetThumbSize(int value);
  TThumbStyle ThumbStyle() const { return thumbStyle_; }
  void SetThumbStyle(TThumbStyle value);
  QColor ThumbColor() const { return thumbColor_; }
  void SetThumbColor(const QColor& value);
  bool DitherThumb() const { return ditherThumb_; }
  void SetDitherThumb(bool value);
  bool TrackingL() const { return trackingL_; }
  bool TrackingU() const { return trackingU_; }

  void SetOnChange(TNotifyEvent handler) { onChange_ = std::move(handler); }
  void SetOnPaint(TPaintEvent handler) { onPaint_ = std::move(handler); }
  void SetOnDrawTrack(TPaintEvent handler) { onDrawTrack_ = std::move(handler); }
  void SetOnDrawThumb(TDrawThumbEvent handler) { onDrawThumb_ = std::move(handler); }
  void SetOnDrawTick(TDrawTickEvent handler) { onDrawTick_ = std::move(handler); }

  // The bar's shape and range for the geometry functions.
  TTrackBarShape Shape() const;
  TBarRect LowerThumbRect() const { return ThumbRect(Shape(), positionL_); }
  TBarRect UpperThumbRect() const { return ThumbRect(Shape(), positionU_); }

 protected:
  // The eleven operations a derived bar may replace, in this order.
  virtual void ComputeGeometry();
  virtual void DrawTrack(QPainter& canvas);
  virtual void DoDrawTrack(QPainter& canvas);
  virtual void BuildTick();
  virtual void DrawTicks(QPainter& canvas);
  virtual void DoDrawTick(QPainter& canvas, int x, int y, int position);
  virtual void BuildThumbs();
  virtual void DrawThumbs(QPainter& canvas);
  virtual void DoDrawThumb(QPainter& canvas, int x, int y);
  virtual void BuildDisabledPattern();
  virtual void Changed();

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Rebuild();
  int Along(const QPoint& point) const;
  void SetThumb(bool upper, int value);
  // What a thumb move repaints, so that moving a thumb does not repaint the whole bar.
  QRect ThumbSpan() const;

  int min_ = 0;
  int max_ = 20;
  int positionL_ = 0;
  int positionU_ = 10;
  bool secondThumb_ = false;
  int smallChange_ = 1;
  int largeChange_ = 2;
  TTrackBarOrientation orientation_ = toHorizontal;  // kept while the bar is square
  int trackSize_ = 10;
  TTrackStyle trackStyle_ = trLowered;
  QColor trackColor_ = Qt::white;
  int tickSize_ = 6;
  TTickStyle tickStyle_ = tiRaisedSquare;
  QColor tickColor_;
  TTickOrientation tickOrientation_ = toBoth;
  int tickInterval_ = 1;
  int thumbSize_ = 20;
  TThumbStyle thumbStyle_ = tsRaisedRectangle;
  QColor thumbColor_;
  bool ditherThumb_ = true;
  bool trackingL_ = false;
  bool trackingU_ = false;

  TBarRect track_;
  QPixmap tick_;
  QPixmap thumb_;
  QPixmap disabledThumb_;
  QBrush disabledPattern_;

  TNotifyEvent onChange_;
  TPaintEvent onPaint_;
  TPaintEvent onDrawTrack_;
  TDrawThumbEvent onDrawThumb_;
  TDrawTickEvent onDrawTick_;
};

// The two-pixel bevel of the raised and lowered styles around rect: outer white and black,
// inner light and dark grey, top-left and bottom-right, swapped when lowered.
void DrawBevel(QPainter& canvas, const QRect& rect, bool raised);

}  // namespace marten
