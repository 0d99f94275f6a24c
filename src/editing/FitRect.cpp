#include "editing/FitRect.h"

#include <cmath>

namespace marten {

namespace {

// The default rounding mode takes halves to the even neighbour.
int RoundHalfToEven(double value) {
  return static_cast<int>(std::nearbyint(value));
}

}  // namespace

TEdgeRect FitRect(int pictureWidth, int pictureHeight, const TEdgeRect& area) {
  const int areaWidth = area.Width();
  const int areaHeight = area.Height();
  if (pictureWidth <= 0 || pictureHeight <= 0 || areaWidth <= 0 || areaHeight <= 0) return area;
  const double rw = static_cast<double>(pictureWidth) / areaWidth;
  const double rh = static_cast<double>(pictureHeight) / areaHeight;
  TEdgeRect fitted = area;
  if (rw >= rh) {
    const int margin = RoundHalfToEven((areaHeight - pictureHeight / rw) / 2);
    fitted.Top += margin;
    fitted.Bottom -= margin;
  } else {
    const int margin = RoundHalfToEven((areaWidth - pictureWidth / rh) / 2);
    fitted.Left += margin;
    fitted.Right -= margin;
  }
  return fitted;
}

}  // namespace marten
