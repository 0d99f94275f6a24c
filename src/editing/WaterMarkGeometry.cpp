#include "editing/WaterMarkGeometry.h"

#include <algorithm>
#include <cmath>

#include "editing/FitRect.h"

namespace marten {

TViewPlacement PlacePicture(int pictureWidth, int pictureHeight, int viewWidth, int viewHeight) {
  if (pictureWidth <= 0 || pictureHeight <= 0) return {};
  const TEdgeRect r = FitRect(pictureWidth, pictureHeight, {0, 0, viewWidth, viewHeight});
  return {static_cast<double>(r.Left), static_cast<double>(r.Top),
          static_cast<double>(r.Width()) / pictureWidth,
          static_cast<double>(r.Height()) / pictureHeight};
}

namespace {

bool Near(double point, double at) {
  return std::abs(point - at) <= kBandHandleSize / 2.0;
}

}  // namespace

TBandZone BandZoneAt(const TLayerRect& v, double x, double y) {
  const double midX = v.Left + v.Width / 2;
  const double midY = v.Top + v.Height / 2;
  const struct {
    double X, Y;
    TBandZone Zone;
  } handles[] = {
      {v.Left, v.Top, bzTopLeft},
      {v.Right(), v.Top, bzTopRight},
      {v.Left, v.Bottom(), bzBottomLeft},
      {v.Right(), v.Bottom(), bzBottomRight},
      {v.Left, midY, bzLeft},
      {v.Right(), midY, bzRight},
      {midX, v.Top, bzTop},
      {midX, v.Bottom(), bzBottom},
  };
  for (const auto& h : handles) {
    if (Near(x, h.X) && Near(y, h.Y)) return h.Zone;
  }
  if (x >= v.Left && x < v.Right() && y >= v.Top && y < v.Bottom()) return bzMove;
  return bzNone;
}

namespace {

// One axis: the low and high sides of [low, high) after the low side, the high side or neither
// moved by d.
void DragAxis(bool lowMoves, bool highMoves, double d, bool aboutCentre, double& low,
              double& high) {
  if (!lowMoves && !highMoves) return;
  if (aboutCentre) {
    const double centre = (low + high) / 2;
    const double half = std::max(kBandMinHalf, (high - low) / 2 + (highMoves ? d : -d));
    low = centre - half;
    high = centre + half;
    return;
  }
  const double minimum = 2 * kBandMinHalf;
  if (lowMoves) low = std::min(low + d, high - minimum);
  if (highMoves) high = std::max(high + d, low + minimum);
}

}  // namespace

TLayerRect BandDrag(TBandZone zone, const TLayerRect& start, double dx, double dy,
                    bool aboutCentre) {
  if (zone == bzNone) return start;
  if (zone == bzMove) return {start.Left + dx, start.Top + dy, start.Width, start.Height};
  const bool left = zone == bzLeft || zone == bzTopLeft || zone == bzBottomLeft;
  const bool right = zone == bzRight || zone == bzTopRight || zone == bzBottomRight;
  const bool top = zone == bzTop || zone == bzTopLeft || zone == bzTopRight;
  const bool bottom = zone == bzBottom || zone == bzBottomLeft || zone == bzBottomRight;
  double l = start.Left, r = start.Right(), t = start.Top, b = start.Bottom();
  DragAxis(left, right, dx, aboutCentre, l, r);
  DragAxis(top, bottom, dy, aboutCentre, t, b);
  return {l, t, r - l, b - t};
}

void DrawCropOutline(TBitmap24& picture, const TCropBands& crop) {
  const int w = picture.Width();
  const int h = picture.Height();
  const int left = std::max(0, crop.Left);
  const int top = std::max(0, crop.Top);
  const int right = std::min(w, w - crop.Right);
  const int bottom = std::min(h, h - crop.Bottom);
  if (right <= left || bottom <= top) return;
  constexpr int kPen = 2;
  auto fill = [&](int x0, int y0, int x1, int y1) {
    x0 = std::max(x0, left);
    y0 = std::max(y0, top);
    x1 = std::min(x1, right);
    y1 = std::min(y1, bottom);
    for (int y = y0; y < y1; ++y) {
      uint8_t* p = picture.Scanline(y) + 3 * x0;
      for (int x = x0; x < x1; ++x, p += 3) {
        p[0] = 0;
        p[1] = 128;
        p[2] = 0;
      }
    }
  };
  fill(left, top, right, top + kPen);
  fill(left, bottom - kPen, right, bottom);
  fill(left, top, left + kPen, bottom);
  fill(right - kPen, top, right, bottom);
}

}  // namespace marten
