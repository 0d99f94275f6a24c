// The geometry of the watermark editor's view: where the picture lies in the view, the rubber
// band around the selected layer with its handles and how dragging them moves or resizes the
// layer, the checkerboard where no picture is, and the crop outline drawn into the preview.
// Plain values, no widgets.
#pragma once

#include "base/Bitmap24.h"
#include "profiles/PictureFit.h"

namespace marten {

// A layer's rectangle in picture pixels. Fractional: a layer centred under the view's centre
// may start on a half pixel; the job record gets it rounded.
struct TLayerRect {
  double Left = 0;
  double Top = 0;
  double Width = 0;
  double Height = 0;
  double Right() const { return Left + Width; }
  double Bottom() const { return Top + Height; }
  bool operator==(const TLayerRect&) const = default;
};

// The picture fitted into the view: picture pixel (x, y) shows at
// (Left + x * ScaleX, Top + y * ScaleY). Without a picture, the view's own pixels.
struct TViewPlacement {
  double Left = 0;
  double Top = 0;
  double ScaleX = 1;
  double ScaleY = 1;
  double ViewX(double x) const { return Left + x * ScaleX; }
  double ViewY(double y) const { return Top + y * ScaleY; }
  double PictureX(double x) const { return (x - Left) / ScaleX; }
  double PictureY(double y) const { return (y - Top) / ScaleY; }
  TLayerRect ToView(const TLayerRect& r) const {
    return {ViewX(r.Left), ViewY(r.Top), r.Width * ScaleX, r.Height * ScaleY};
  }
};

TViewPlacement PlacePicture(int pictureWidth, int pictureHeight, int viewWidth, int viewHeight);

// The checkerboard behind the picture: 13 x 13 squares, white where the column and the row of
// the square differ in parity, else RGB 176, 176, 176.
inline constexpr int kCheckerSquare = 13;
inline bool CheckerWhite(int x, int y) {
  return (x / kCheckerSquare + y / kCheckerSquare) % 2 == 1;
}

// The rubber band's handles are 9 x 9 view pixels centred on the corners and the middles of
// the sides of the selected layer.
inline constexpr int kBandHandleSize = 9;
// Resizing about the centre keeps each half of the layer at least this wide and high.
inline constexpr double kBandMinHalf = 2;

enum TBandZone {
  bzNone,
  bzMove,
  bzLeft,
  bzRight,
  bzTop,
  bzBottom,
  bzTopLeft,
  bzTopRight,
  bzBottomLeft,
  bzBottomRight,
};

// The zone of a band around viewRect (view pixels) under the view point (x, y): a handle, the
// inside (a move) or nothing.
TBandZone BandZoneAt(const TLayerRect& viewRect, double x, double y);

// The layer after dragging zone by (dx, dy) picture pixels from start. aboutCentre (Ctrl held):
// the centre stays and both opposite sides move; otherwise only the dragged sides move. A side
// never passes its opposite: each half stays at least kBandMinHalf.
TLayerRect BandDrag(TBandZone zone, const TLayerRect& start, double dx, double dy,
                    bool aboutCentre);

// A layer of width x height centred on the picture point (cx, cy).
inline TLayerRect CentredLayer(double cx, double cy, double width, double height) {
  return {cx - width / 2, cy - height / 2, width, height};
}

// The crop rectangle outlined in the preview picture: a 2-pixel line of RGB 0, 128, 0 just
// inside (crop.Left, crop.Top) .. (width - crop.Right, height - crop.Bottom), clipped to the
// picture; the inside is left alone.
void DrawCropOutline(TBitmap24& picture, const TCropBands& crop);

}  // namespace marten
