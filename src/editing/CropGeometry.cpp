#include "editing/CropGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "editing/PictureEffects.h"

namespace marten {
namespace {

int EvenSourcePixels(int viewValue, int videoSize, int pictureSize) {
  double v = viewValue;
  if (videoSize != pictureSize && pictureSize > 0)
    v *= static_cast<double>(videoSize) / pictureSize;
  const long rounded = std::lrint(v);  // halves to even
  return static_cast<int>(rounded / 2 * 2);
}

int ViewPixels(int sourceValue, int videoSize, int pictureSize) {
  if (videoSize == pictureSize || videoSize <= 0) return sourceValue;
  return static_cast<int>(std::lrint(static_cast<double>(sourceValue) * pictureSize / videoSize));
}

}  // namespace

TCropBands SourceCropFromView(const TCropView& view, int videoWidth, int videoHeight,
                              int pictureWidth, int pictureHeight) {
  return {EvenSourcePixels(view.Up, videoHeight, pictureHeight),
          EvenSourcePixels(view.Down, videoHeight, pictureHeight),
          EvenSourcePixels(view.Left, videoWidth, pictureWidth),
          EvenSourcePixels(view.Right, videoWidth, pictureWidth)};
}

TCropView ViewFromSourceCrop(const TCropBands& crop, int videoWidth, int videoHeight,
                             int pictureWidth, int pictureHeight) {
  return {ViewPixels(crop.Top, videoHeight, pictureHeight),
          ViewPixels(crop.Left, videoWidth, pictureWidth),
          ViewPixels(crop.Right, videoWidth, pictureWidth),
          ViewPixels(crop.Bottom, videoHeight, pictureHeight)};
}

TTrackerBounds TrackerFromView(const TCropView& view, const TEdgeRect& picture) {
  return {picture.Left + view.Left, picture.Top + view.Up, picture.Width() - view.Right - view.Left,
          picture.Height() - view.Down - view.Up};
}

TCropView ViewFromTracker(const TTrackerBounds& t, const TEdgeRect& p) {
  return {std::max(t.Top - p.Top, 0), std::max(t.Left - p.Left, 0),
          std::max(p.Right - t.Width - t.Left, 0), std::max(p.Bottom - t.Height - t.Top, 0)};
}

TTrackerBounds HoldTrackerInPicture(TTrackerBounds t, const TTrackerBounds& down, bool move,
                                    const TEdgeRect& p) {
  // The tracker's outline lies 2 pixels inside its bounds.
  const auto innerLeft = [&] { return t.Left + 2; };
  const auto innerTop = [&] { return t.Top + 2; };
  const auto innerRight = [&] { return t.Right() - 2; };
  const auto innerBottom = [&] { return t.Bottom() - 2; };
  if (innerLeft() < p.Left) {
    t.Left = p.Left;
    if (!move) t.Width = down.Right() - t.Left;
  }
  if (innerTop() < p.Top) {
    t.Top = p.Top;
    if (!move) t.Height = down.Bottom() - t.Top;
  }
  const bool outRight = innerRight() > p.Right;
  const bool outBottom = innerBottom() > p.Bottom;
  if (outRight && outBottom) {
    if (move) {
      t.Top = p.Bottom - t.Height;
      t.Left = p.Right - t.Width;
    } else {
      t.Top = down.Top;
      t.Left = down.Left;
      t.Width = p.Right - t.Left;
      t.Height = p.Bottom - t.Top;
    }
  }
  if (innerRight() > p.Right) {
    if (move) {
      t.Left = p.Right - t.Width;
    } else {
      t.Left = down.Left;
      t.Width = p.Right - t.Left;
    }
  }
  if (innerBottom() >= p.Bottom) {
    if (move) {
      t.Top = p.Bottom - t.Height;
    } else {
      t.Top = down.Top;
      t.Height = p.Bottom - t.Top;
    }
  }
  return t;
}

TCropSpinResult ApplyCropSpin(TCropEdge edge, int value, const TCropView& lastAccepted,
                              const TTrackerBounds& tracker, const TEdgeRect& picture) {
  const bool vertical = edge == ceUp || edge == ceDown;
  const int last = edge == ceUp     ? lastAccepted.Up
                   : edge == ceDown ? lastAccepted.Down
                   : edge == ceLeft ? lastAccepted.Left
                                    : lastAccepted.Right;
  TCropView view = lastAccepted;
  (edge == ceUp     ? view.Up
   : edge == ceDown ? view.Down
   : edge == ceLeft ? view.Left
                    : view.Right) = std::max(value, 0);
  TTrackerBounds t = tracker;
  if (vertical) {
    t.Top = picture.Top + view.Up;
    t.Height = picture.Bottom - view.Down - t.Top;
  } else {
    t.Left = picture.Left + view.Left;
    t.Width = picture.Right - view.Right - t.Left;
  }
  const int sizeNow = vertical ? tracker.Height : tracker.Width;
  const int sizeAfter = vertical ? t.Height : t.Width;
  // At the minimum a value can only go down; no value may take the rectangle below it.
  if ((sizeNow <= kTrackerMinSize && value >= last) || sizeAfter < kTrackerMinSize) {
    return {true, lastAccepted, tracker};
  }
  return {false, view, t};
}

TBitmap24 CroppedPicture(const TBitmap24& picture, const TCropBands& crop) {
  const int left = std::max(crop.Left, 0), top = std::max(crop.Top, 0);
  const int width = picture.Width() - left - std::max(crop.Right, 0);
  const int height = picture.Height() - top - std::max(crop.Bottom, 0);
  if (width <= 0 || height <= 0) return {};
  TBitmap24 out(width, height);
  for (int y = 0; y < height; ++y) {
    std::memcpy(out.Scanline(y), picture.Scanline(top + y) + 3 * left, 3 * size_t(width));
  }
  return out;
}

TBitmap24 CropPreviewPicture(const TBitmap24& frame, const TPictureEffects& effects,
                             const TCropBands& crop) {
  if (effects.Neutral()) return CroppedPicture(frame, crop);
  // The effects go on a copy: the frame is drawn again as the source picture.
  TBitmap24 copy = frame;
  ApplyColorEffects(copy, effects.Brightness, effects.Contrast, effects.Saturation);
  ApplyExposure(copy, effects.Exposure);
  return CroppedPicture(copy, crop);
}

TCropBands StoredCropBands(const TCropBands& up, int clockwise) {
  switch (clockwise) {
    case 90:
      return {up.Right, up.Left, up.Top, up.Bottom};
    case 180:
      return {up.Bottom, up.Top, up.Right, up.Left};
    case 270:
      return {up.Left, up.Right, up.Bottom, up.Top};
    default:
      return up;
  }
}

TCropBands UprightCropBands(const TCropBands& stored, int clockwise) {
  return StoredCropBands(stored, clockwise == 90 ? 270 : clockwise == 270 ? 90 : clockwise);
}

}  // namespace marten
