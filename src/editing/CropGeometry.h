// The crop window's arithmetic: the crop values in preview pixels (the four spin boxes), the
// tracker that shows them over the picture, and the even source-pixel values a conversion cuts.
// Plain values; the window applies them.
#pragma once

#include "base/Bitmap24.h"
#include "editing/FitRect.h"
#include "editing/RectTrackerGeometry.h"
#include "profiles/PictureFit.h"
#include "profiles/TaskPlanning.h"

namespace marten {

// The spin boxes: pixels of the drawn picture cut at each edge.
struct TCropView {
  int Up = 0;
  int Left = 0;
  int Right = 0;
  int Down = 0;
  bool operator==(const TCropView&) const = default;
};

enum TCropEdge { ceUp, ceLeft, ceRight, ceDown };

// The view values scaled to the source (rows by video height / picture height, columns by
// video width / picture width), rounded (halves to even) and made even toward zero.
TCropBands SourceCropFromView(const TCropView& view, int videoWidth, int videoHeight,
                              int pictureWidth, int pictureHeight);

// The source bands in preview pixels (rounded), the inverse of SourceCropFromView up to its
// rounding; used to show a crop found in source pixels.
TCropView ViewFromSourceCrop(const TCropBands& crop, int videoWidth, int videoHeight,
                             int pictureWidth, int pictureHeight);

// The tracker over the part of the picture the view values leave.
TTrackerBounds TrackerFromView(const TCropView& view, const TEdgeRect& picture);

// The view values the tracker shows; negative values count as 0.
TCropView ViewFromTracker(const TTrackerBounds& tracker, const TEdgeRect& picture);

// Holds a dragged tracker inside the picture. A moved tracker keeps its size and is pushed back;
// a resized one gives up the edge that went out, back to where it was at the button-down.
TTrackerBounds HoldTrackerInPicture(TTrackerBounds tracker, const TTrackerBounds& atButtonDown,
                                    bool move, const TEdgeRect& picture);

// A spin box of `edge` set to `value`: the tracker that follows, or a refusal when the rectangle
// would shrink below the tracker's minimum (the spin box gets its last accepted value back).
struct TCropSpinResult {
  bool Refused = false;
  TCropView View;  // the accepted values (the last accepted ones when refused)
  TTrackerBounds Tracker;
};
TCropSpinResult ApplyCropSpin(TCropEdge edge, int value, const TCropView& lastAccepted,
                              const TTrackerBounds& tracker, const TEdgeRect& picture);

// The part of the picture the bands leave; empty when they leave nothing.
TBitmap24 CroppedPicture(const TBitmap24& picture, const TCropBands& crop);

// The crop window's output picture: when any effect value is not neutral, both routines (the
// colour effects, then the exposure) on a copy, then the crop; neutral values draw nothing.
TBitmap24 CropPreviewPicture(const TBitmap24& frame, const TPictureEffects& effects,
                             const TCropBands& crop);

// The crop window works on the upright picture (what a viewer sees); records and the engine keep
// the bands of the picture as stored. clockwise is the turn that stands the stored picture up
// (0, 90, 180 or 270); the two are each other's inverse.
TCropBands StoredCropBands(const TCropBands& upright, int clockwise);
TCropBands UprightCropBands(const TCropBands& stored, int clockwise);

}  // namespace marten
