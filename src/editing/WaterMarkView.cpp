/*
 * Draws the watermark editor as a QGraphicsView whose scene is measured in picture pixels. The
 * picture and the checkerboard are painted as background in view pixels, each layer is one pixmap
 * item, and the selection band is painted on top. Place works out the placement from the picture
 * size and the viewport size, then sets the view transform and scene rect from it, so layer items
 * keep their positions when the view resizes. Layer edits keep layers_ (back to front), the items'
 * z-values and selected_ in step. A press picks a band zone or the topmost visible layer, and each
 * move turns pointer travel into picture pixels for BandDrag.
 */
#include "editing/WaterMarkView.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <memory>

namespace marten {

namespace {

// Builds one opaque pixmap of the viewport's size, colouring each pixel by CheckerWhite. A zero or
// negative size still gives a 1x1 image.
QPixmap Checkerboard(int width, int height) {
  QImage image(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
  const QRgb grey = qRgb(176, 176, 176);
  const QRgb white = qRgb(255, 255, 255);
  for (int y = 0; y < image.height(); ++y) {
    // Format_RGB32 stores one QRgb per pixel, so each row can be written as a QRgb array.
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) line[x] = CheckerWhite(x, y) ? white : grey;
  }
  return QPixmap::fromImage(image);
}

QRectF ViewRectF(const TLayerRect& r) {
  return {r.Left, r.Top, r.Width, r.Height};
}

// Diagonal zones share a cursor: top-left and bottom-right use FDiag, top-right and bottom-left
// use BDiag. bzNone, and any value not listed, gives the arrow.
Qt::CursorShape ZoneCursor(TBandZone zone) {
  switch (zone) {
    case bzMove:
      return Qt::SizeAllCursor;
    case bzLeft:
    case bzRight:
      return Qt::SizeHorCursor;
    case bzTop:
    case bzBottom:
      return Qt::SizeVerCursor;
    case bzTopLeft:
    case bzBottomRight:
      return Qt::SizeFDiagCursor;
    case bzTopRight:
    case bzBottomLeft:
      return Qt::SizeBDiagCursor;
    case bzNone:
      break;
  }
  return Qt::ArrowCursor;
}

}  // namespace

TWaterMarkView::TWaterMarkView(QWidget* parent) : QGraphicsView(parent) {
  scene_ = new QGraphicsScene(this);
  setScene(scene_);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // With no anchor, Qt does not shift the view around a centre when Place sets the transform or
  // when the view is resized.
  setTransformationAnchor(QGraphicsView::NoAnchor);
  setResizeAnchor(QGraphicsView::NoAnchor);
  // The background picture changes with every frame; caching it would only cost a copy.
  setCacheMode(QGraphicsView::CacheNone);
  // drawBackground and drawForeground paint the whole view whatever rectangle is exposed, so the
  // view repaints all of it each time.
  setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
  // Tracking delivers moves with no button held, which mouseMoveEvent needs to change the cursor
  // over the band's handles.
  setMouseTracking(true);
  resize(kWidth, kHeight);
  // Sets placement_, checker_ and the transform directly, so they are ready even before a resize
  // event reaches the view.
  Place();
}

void TWaterMarkView::SetPictureSize(int width, int height) {
  // Frames of an unchanged size return here and do not redo Place.
  if (width == pictureWidth_ && height == pictureHeight_) return;
  pictureWidth_ = width;
  pictureHeight_ = height;
  Place();
}

void TWaterMarkView::SetPicture(const QImage& picture) {
  picture_ = picture;
  // A null picture keeps the last picture size, so the layers stay where they are.
  if (!picture.isNull()) SetPictureSize(picture.width(), picture.height());
  viewport()->update();
}

QPointF TWaterMarkView::CentrePoint() const {
  const QSize size = viewport()->size();
  return {placement_.PictureX(size.width() / 2.0), placement_.PictureY(size.height() / 2.0)};
}

void TWaterMarkView::Place() {
  const QSize size = viewport()->size();
  placement_ = PlacePicture(pictureWidth_, pictureHeight_, size.width(), size.height());
  // The checkerboard is rebuilt only when the viewport size changes.
  if (checker_.size() != size) checker_ = Checkerboard(size.width(), size.height());
  // The scene is in picture pixels and covers the viewport exactly, so the view's transform is
  // the placement.
  setTransform(QTransform::fromScale(placement_.ScaleX, placement_.ScaleY));
  // The scene rect starts at the picture point under the view's top-left corner and spans the
  // viewport divided by the scale. For example, a 592-pixel-wide viewport at ScaleX 0.5 spans 1184
  // picture pixels.
  setSceneRect(placement_.PictureX(0), placement_.PictureY(0), size.width() / placement_.ScaleX,
               size.height() / placement_.ScaleY);
  viewport()->update();
}

void TWaterMarkView::resizeEvent(QResizeEvent* event) {
  QGraphicsView::resizeEvent(event);
  Place();
}

// Puts the item at the rect's top-left corner and stretches its pixmap over the rect. For example,
// a 200x100 pixmap in a 50x50 rect gets sx 0.25 and sy 0.5. An empty pixmap keeps scale 1, so
// there is no division by zero. Alpha 128 gives an opacity of about 0.502.
void TWaterMarkView::PlaceItem(const TLayer& layer) {
  const QPixmap pixmap = layer.Item->pixmap();
  layer.Item->setPos(layer.Rect.Left, layer.Rect.Top);
  const double sx = pixmap.width() > 0 ? layer.Rect.Width / pixmap.width() : 1;
  const double sy = pixmap.height() > 0 ? layer.Rect.Height / pixmap.height() : 1;
  layer.Item->setTransform(QTransform::fromScale(sx, sy));
  layer.Item->setOpacity(std::clamp(layer.Alpha, 0, 255) / 255.0);
  viewport()->update();
}

void TWaterMarkView::Restack() {
  // Each z-value equals the layer's index, so layers_ order is the drawing order.
  for (size_t i = 0; i < layers_.size(); ++i) layers_[i].Item->setZValue(static_cast<double>(i));
}

void TWaterMarkView::InsertLayer(int index, const QImage& picture, const TLayerRect& rect,
                                 int alpha) {
  // A negative index inserts at the front; an index past the end appends.
  index = std::clamp(index, 0, LayerCount());
  QGraphicsPixmapItem* item = scene_->addPixmap(QPixmap::fromImage(picture));
  item->setTransformationMode(Qt::SmoothTransformation);
  layers_.insert(layers_.begin() + index, TLayer{item, rect, alpha});
  // The selection follows its layer. With layer 2 selected, an insert at 1 makes it 3. With no
  // selection, -1 stays -1.
  if (selected_ >= index) ++selected_;
  PlaceItem(layers_[static_cast<size_t>(index)]);
  Restack();
}

void TWaterMarkView::RemoveLayer(int index) {
  if (index < 0 || index >= LayerCount()) return;
  const auto at = layers_.begin() + index;
  // The item leaves the scene as it is destroyed.
  const std::unique_ptr<QGraphicsPixmapItem> gone(at->Item);
  layers_.erase(at);
  if (selected_ == index) selected_ = -1;
  if (selected_ > index) --selected_;
  Restack();
  viewport()->update();
}

void TWaterMarkView::MoveLayer(int from, int to) {
  if (from < 0 || from >= LayerCount() || to < 0 || to >= LayerCount() || from == to) return;
  const TLayer moved = layers_[static_cast<size_t>(from)];
  layers_.erase(layers_.begin() + from);
  layers_.insert(layers_.begin() + to, moved);
  // With five layers and layer 2 selected, moving 0 to 3 gives selection 1, and moving 4 to 1
  // gives selection 3.
  if (selected_ == from) {
    selected_ = to;
  } else if (from < selected_ && selected_ <= to) {
    --selected_;
  } else if (to <= selected_ && selected_ < from) {
    ++selected_;
  }
  Restack();
  viewport()->update();
}

void TWaterMarkView::SetLayerPicture(int index, const QImage& picture, const TLayerRect& rect) {
  if (index < 0 || index >= LayerCount()) return;
  TLayer& layer = layers_[static_cast<size_t>(index)];
  // PlaceItem then works out the scale against the new pixmap's size.
  layer.Item->setPixmap(QPixmap::fromImage(picture));
  layer.Rect = rect;
  PlaceItem(layer);
}

void TWaterMarkView::SetLayerRect(int index, const TLayerRect& rect) {
  if (index < 0 || index >= LayerCount()) return;
  layers_[static_cast<size_t>(index)].Rect = rect;
  PlaceItem(layers_[static_cast<size_t>(index)]);
}

TLayerRect TWaterMarkView::LayerRect(int index) const {
  if (index < 0 || index >= LayerCount()) return {};
  return layers_[static_cast<size_t>(index)].Rect;
}

void TWaterMarkView::SetLayerAlpha(int index, int alpha) {
  if (index < 0 || index >= LayerCount()) return;
  layers_[static_cast<size_t>(index)].Alpha = alpha;
  PlaceItem(layers_[static_cast<size_t>(index)]);
}

int TWaterMarkView::LayerAlpha(int index) const {
  return index >= 0 && index < LayerCount() ? layers_[static_cast<size_t>(index)].Alpha : 0;
}

void TWaterMarkView::SetLayerVisible(int index, bool visible) {
  if (index < 0 || index >= LayerCount()) return;
  QGraphicsPixmapItem* item = layers_[static_cast<size_t>(index)].Item;
  if (item->isVisible() != visible) item->setVisible(visible);
}

bool TWaterMarkView::LayerVisible(int index) const {
  return index >= 0 && index < LayerCount() &&
         layers_[static_cast<size_t>(index)].Item->isVisible();
}

void TWaterMarkView::ClearLayers() {
  while (!layers_.empty()) RemoveLayer(LayerCount() - 1);
  selected_ = -1;
}

void TWaterMarkView::Select(int index) {
  // An out-of-range index clears the selection, and any drag in progress ends.
  selected_ = index >= 0 && index < LayerCount() ? index : -1;
  dragZone_ = bzNone;
  viewport()->update();
}

TLayerRect TWaterMarkView::BandRect() const {
  if (selected_ < 0) return {};
  return placement_.ToView(layers_[static_cast<size_t>(selected_)].Rect);
}

void TWaterMarkView::drawBackground(QPainter* painter, const QRectF&) {
  painter->save();
  // Without the scene transform, drawing happens in view pixels.
  painter->resetTransform();
  painter->drawPixmap(0, 0, checker_);
  if (!picture_.isNull()) {
    // With smoothing off, the picture is scaled nearest-neighbour.
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRectF target(placement_.ViewX(0), placement_.ViewY(0),
                        picture_.width() * placement_.ScaleX,
                        picture_.height() * placement_.ScaleY);
    painter->drawImage(target, picture_);
  }
  painter->restore();
}

void TWaterMarkView::drawForeground(QPainter* painter, const QRectF&) {
  if (selected_ < 0) return;
  painter->save();
  painter->resetTransform();
  painter->setRenderHint(QPainter::Antialiasing, false);
  // The band is drawn twice, solid white and then dashed black over it, so it shows on light and
  // dark pictures.
  const QRectF band = ViewRectF(BandRect());
  painter->setBrush(Qt::NoBrush);
  painter->setPen(QPen(Qt::white, 1));
  painter->drawRect(band);
  painter->setPen(QPen(Qt::black, 1, Qt::DashLine));
  painter->drawRect(band);
  const double half = kBandHandleSize / 2.0;
  // Corners, edge midpoints and centre make a 3x3 grid; the centre is skipped, which leaves eight
  // handles centred on the band's outline.
  const double xs[] = {band.left(), band.center().x(), band.right()};
  const double ys[] = {band.top(), band.center().y(), band.bottom()};
  painter->setPen(QPen(Qt::black, 1));
  painter->setBrush(Qt::white);
  for (double x : xs) {
    for (double y : ys) {
      if (x == band.center().x() && y == band.center().y()) continue;
      painter->drawRect(QRectF(x - half, y - half, kBandHandleSize - 1, kBandHandleSize - 1));
    }
  }
  painter->restore();
}

int TWaterMarkView::LayerAt(QPointF p) const {
  // Searches from the top of the stack, skipping hidden layers, and tests the layer's rectangle in
  // view pixels, not its pixels.
  for (int i = LayerCount() - 1; i >= 0; --i) {
    const TLayer& layer = layers_[static_cast<size_t>(i)];
    if (!layer.Item->isVisible()) continue;
    if (ViewRectF(placement_.ToView(layer.Rect)).contains(p)) return i;
  }
  return -1;
}

void TWaterMarkView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPointF p = event->position();
  TBandZone zone = selected_ >= 0 ? BandZoneAt(BandRect(), p.x(), p.y()) : bzNone;
  // A handle of the band wins; elsewhere the topmost layer under the pointer is taken.
  if (zone == bzNone || zone == bzMove) {
    const int hit = LayerAt(p);
    // A press on the layer that is already selected emits nothing.
    if (hit >= 0 && hit != selected_) {
      Select(hit);
      emit layerClicked(hit);
    }
    // Any hit starts a move. A miss leaves no drag but keeps the selection.
    zone = hit >= 0 ? bzMove : bzNone;
  }
  dragZone_ = zone;
  dragFrom_ = p;
  // Each move applies the total offset since the press to this rect, so the drag does not build up
  // rounding.
  if (selected_ >= 0) dragStart_ = layers_[static_cast<size_t>(selected_)].Rect;
}

void TWaterMarkView::mouseMoveEvent(QMouseEvent* event) {
  const QPointF p = event->position();
  // Without a left-button drag, the move only updates the cursor.
  if (dragZone_ == bzNone || selected_ < 0 || !(event->buttons() & Qt::LeftButton)) {
    const TBandZone under = selected_ >= 0 ? BandZoneAt(BandRect(), p.x(), p.y()) : bzNone;
    viewport()->setCursor(ZoneCursor(under));
    return;
  }
  // Pointer travel is converted to picture pixels: 30 view pixels at ScaleX 0.5 become 60.
  const double dx = (p.x() - dragFrom_.x()) / placement_.ScaleX;
  const double dy = (p.y() - dragFrom_.y()) / placement_.ScaleY;
  const bool aboutCentre = event->modifiers() & Qt::ControlModifier;
  SetLayerRect(selected_, BandDrag(dragZone_, dragStart_, dx, dy, aboutCentre));
  emit layerDragged(selected_);
}

void TWaterMarkView::mouseReleaseEvent(QMouseEvent* event) {
  // Only the left button ends a drag.
  if (event->button() == Qt::LeftButton) dragZone_ = bzNone;
}

void TWaterMarkView::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second click of a double click selects and starts a drag just as a single press does.
  mousePressEvent(event);
}

}  // namespace marten
