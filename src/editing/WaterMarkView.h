// The watermark editor's layered view: the current picture scaled to fit and centred (nearest
// neighbour, over a checkerboard where no picture is), one graphics item per watermark in
// drawing order, and a rubber band with 9-pixel handles around the selected layer that moves and
// resizes it (Ctrl: about its centre). Layers are placed in picture pixels. GUI thread only.
#pragma once

#include <QGraphicsView>
#include <QImage>
#include <QPixmap>
#include <vector>

#include "editing/WaterMarkGeometry.h"

class QGraphicsPixmapItem;
class QGraphicsScene;

namespace marten {

class TWaterMarkView : public QGraphicsView {
  Q_OBJECT

 public:
  static constexpr int kWidth = 592;
  static constexpr int kHeight = 427;

  explicit TWaterMarkView(QWidget* parent = nullptr);

  // The size of the pictures to come; layers keep their picture pixels when it changes.
  void SetPictureSize(int width, int height);
  // The picture behind the layers (its size becomes the picture size); a null image shows the
  // checkerboard alone.
  void SetPicture(const QImage& picture);
  const QImage& Picture() const { return picture_; }
  const TViewPlacement& Placement() const { return placement_; }
  // The picture point under the centre of the view.
  QPointF CentrePoint() const;

  int LayerCount() const { return static_cast<int>(layers_.size()); }
  // picture is stretched over rect; alpha 0..255.
  void InsertLayer(int index, const QImage& picture, const TLayerRect& rect, int alpha);
  void RemoveLayer(int index);
  // Moves a layer to another place in the drawing order (0 at the back).
  void MoveLayer(int from, int to);
  void SetLayerPicture(int index, const QImage& picture, const TLayerRect& rect);
  void SetLayerRect(int index, const TLayerRect& rect);
  TLayerRect LayerRect(int index) const;
  void SetLayerAlpha(int index, int alpha);
  int LayerAlpha(int index) const;
  void SetLayerVisible(int index, bool visible);
  bool LayerVisible(int index) const;
  void ClearLayers();

  // -1: no selection and no rubber band.
  void Select(int index);
  int Selected() const { return selected_; }
  // The rubber band's rectangle in view pixels (empty without a selection).
  TLayerRect BandRect() const;

 signals:
  // A press on a layer that was not selected selected it.
  void layerClicked(int index);
  // The selected layer moved or changed size under the pointer.
  void layerDragged(int index);

 protected:
  void drawBackground(QPainter* painter, const QRectF& rect) override;
  void drawForeground(QPainter* painter, const QRectF& rect) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct TLayer {
    QGraphicsPixmapItem* Item;  // owned by the scene
    TLayerRect Rect;
    int Alpha;
  };

  void Place();
  void PlaceItem(const TLayer& layer);
  void Restack();
  int LayerAt(QPointF viewPoint) const;

  QGraphicsScene* scene_;
  std::vector<TLayer> layers_;
  QImage picture_;
  int pictureWidth_ = 0;
  int pictureHeight_ = 0;
  TViewPlacement placement_;
  QPixmap checker_;
  int selected_ = -1;
  TBandZone dragZone_ = bzNone;
  QPointF dragFrom_;  // view pixels
  TLayerRect dragStart_;
};

}  // namespace marten
