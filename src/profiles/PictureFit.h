// How a source picture fits an output frame. Every decision works on what a viewer sees: the
// upright picture after its crop, its pixels times their shape. The results are in the terms the
// engine takes: crop bands and a frame size in the stored orientation (the engine crops and
// scales first), then filters that turn the picture upright and pad it, and the frame aspect of
// that frame size, which gives the output's pixel shape.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace marten {

// A ratio of two positive whole numbers, reduced.
struct TRatio {
  int64_t Num = 1;
  int64_t Den = 1;
  bool operator==(const TRatio&) const = default;
  double Value() const { return static_cast<double>(Num) / static_cast<double>(Den); }
};
// num:den reduced; 1:1 when a term is not positive.
TRatio Ratio(int64_t num, int64_t den);
TRatio operator*(TRatio a, TRatio b);
TRatio operator/(TRatio a, TRatio b);

// Bands cut off the source picture, in source pixels (even, as the crop window keeps them), of
// the picture as stored (before a turned picture is stood upright).
struct TCropBands {
  int32_t Top = 0;
  int32_t Bottom = 0;
  int32_t Left = 0;
  int32_t Right = 0;
  bool Any() const { return Top > 0 || Bottom > 0 || Left > 0 || Right > 0; }
  bool operator==(const TCropBands&) const = default;
};

enum TFitMode { fmNone, fmFull, fmLetterbox, fmPanScan, fmCenter };
// "full", "lbox", "pan", "center" (exact); anything else fits nothing.
TFitMode FitModeOfText(const std::string& zoomMode);

struct TFitSource {
  int Width = 0, Height = 0;  // the stored picture
  TRatio SampleAspect;        // the shape of its pixels
  int Rotation = 0;           // clockwise turn that makes it upright: 0, 90, 180 or 270
  TCropBands Crop;
};

struct TFitTarget {
  int Width = 0, Height = 0;  // the output frame, upright
  bool AsSource = false;      // the frame is the cropped source's own: its pixels keep their shape
  // The display aspects the output can carry; empty when any pixel shape can be stored.
  std::vector<TRatio> DisplayAspects;
};

struct TPictureFit {
  TCropBands Crop;
  // The size the cropped picture is scaled to before the filters, in the stored orientation.
  int FrameWidth = 0, FrameHeight = 0;
  std::string Filters;  // empty, or turning upright, padding, scaling
  int OutputWidth = 0, OutputHeight = 0;
  TRatio OutputSampleAspect;
  // The display shape of a FrameWidth x FrameHeight picture with the output's pixels.
  TRatio FrameAspect() const { return Ratio(FrameWidth, FrameHeight) * OutputSampleAspect; }
};

// The upright size of a source after its crop.
int UprightWidth(const TFitSource& source);
int UprightHeight(const TFitSource& source);

// mode fmNone is taken as fmFull.
TPictureFit FitPicture(TFitMode mode, const TFitSource& source, const TFitTarget& target);

// The parts, for the fit and its tests.

struct TPads {
  int Left = 0, Right = 0, Top = 0, Bottom = 0;
};
// Pads (frame pixels) that show a picture of display shape `shown` whole inside a width x height
// frame of display shape `frame`; equal shapes need none.
TPads LetterboxPads(int width, int height, TRatio shown, TRatio frame);

struct TCenterPad {
  int PaddedWidth = 0, PaddedHeight = 0, X = 0, Y = 0;
};
// Pads a width x height picture whose pixels have the shape `sampleAspect` with black to the
// display shape `frame`, centred; sizes and offsets are even.
TCenterPad CenterPad(int width, int height, TRatio sampleAspect, TRatio frame);

// Bands (upright pixels) that cut a picture centred to the display shape `frame`; even, and
// within one pixel of the exact shape.
TPads PanScanCut(int width, int height, TRatio sampleAspect, TRatio frame);

}  // namespace marten
