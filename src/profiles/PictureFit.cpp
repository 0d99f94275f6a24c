/*
 * Computes how a stored, possibly rotated and cropped picture is fitted into an output frame: the
 * crop bands, the frame size to scale to, the output sample aspect and a filter chain of
 * transpose, flip, pad and scale steps. FitPicture works in upright coordinates. It derives the
 * upright size and pixel shape, chooses the frame's display shape from the target's carried
 * aspects, then hands off by mode to LetterboxPads, CenterPad or PanScanCut, mapping pan-scan
 * bands back to stored sides. Ratios are kept reduced, and products go through 128-bit
 * intermediates so that large sizes times ratio terms do not overflow.
 */
#include "profiles/PictureFit.h"

#include <cmath>
#include <numeric>

#include "codec/CodecUtils.h"
#include "profiles/TextValues.h"

namespace marten {
namespace {

// a * b / c, truncated; the product may exceed 64 bits.
int64_t MulDiv(int64_t a, int64_t b, int64_t c) {
  return static_cast<int64_t>(static_cast<__int128>(a) * b / c);
}

// a * b / c, rounded to the nearest whole number.
int64_t MulDivRound(int64_t a, int64_t b, int64_t c) {
  // Adding c before dividing by 2c rounds halves up: a 7, b 1, c 2 gives (14 + 2) / 4 = 4.
  return static_cast<int64_t>((static_cast<__int128>(a) * b * 2 + c) /
                              (2 * static_cast<__int128>(c)));
}

// Negative when a is narrower than b, 0 when equal, positive when wider.
int CompareShapes(TRatio a, TRatio b) {
  // Cross-multiplication compares the two fractions exactly, without division.
  const __int128 left = static_cast<__int128>(a.Num) * b.Den;
  const __int128 right = static_cast<__int128>(b.Num) * a.Den;
  return left < right ? -1 : left > right ? 1 : 0;
}

// Precondition: shapes is not empty. The distance is |log(shape / shown)|, so twice as wide counts
// the same as half as wide, and ties keep the earlier entry.
TRatio Nearest(const std::vector<TRatio>& shapes, TRatio shown) {
  TRatio best = shapes.front();
  for (const TRatio& shape : shapes) {
    if (std::abs(std::log(shape.Value() / shown.Value())) <
        std::abs(std::log(best.Value() / shown.Value()))) {
      best = shape;
    }
  }
  return best;
}

bool Turned(int rotation) {
  return rotation == 90 || rotation == 270;
}

const char* UprightFilter(int rotation) {
  switch (rotation) {
    case 90:
      return "transpose=clock";
    case 180:
      return "hflip,vflip";
    case 270:
      return "transpose=cclock";
    default:
      return "";
  }
}

// Adds bands of the upright picture to the stored picture's bands.
void AddUprightBands(int rotation, const TPads& up, TPictureFit& fit) {
  int top = up.Top, bottom = up.Bottom, left = up.Left, right = up.Right;
  // Turning the stored picture 90 degrees clockwise moves its top edge to the upright right, so
  // the stored top band takes up.Right; 270 is the reverse and 180 swaps opposite sides.
  if (rotation == 90) {
    top = up.Right, right = up.Bottom, bottom = up.Left, left = up.Top;
  } else if (rotation == 180) {
    top = up.Bottom, bottom = up.Top, left = up.Right, right = up.Left;
  } else if (rotation == 270) {
    top = up.Left, right = up.Top, bottom = up.Right, left = up.Bottom;
  }
  fit.Crop.Top += top;
  fit.Crop.Bottom += bottom;
  fit.Crop.Left += left;
  fit.Crop.Right += right;
}

void Append(std::string& filters, const std::string& filter) {
  if (filter.empty()) return;
  // Commas go only between non-empty filters.
  filters += (filters.empty() ? "" : ",") + filter;
}

}  // namespace

TRatio Ratio(int64_t num, int64_t den) {
  // A zero or negative term yields a default ratio; otherwise the gcd reduces it, e.g. 1920:1080
  // becomes 16:9.
  if (num <= 0 || den <= 0) return {};
  const int64_t g = std::gcd(num, den);
  return {num / g, den / g};
}

TRatio operator*(TRatio a, TRatio b) {
  // Cross-reduced first, so that the terms stay small.
  const TRatio x = Ratio(a.Num, b.Den);
  const TRatio y = Ratio(b.Num, a.Den);
  return Ratio(x.Num * y.Num, x.Den * y.Den);
}

TRatio operator/(TRatio a, TRatio b) {
  return a * TRatio{b.Den, b.Num};
}

TFitMode FitModeOfText(const std::string& zoomMode) {
  if (zoomMode == "full") return fmFull;
  if (zoomMode == "lbox") return fmLetterbox;
  if (zoomMode == "pan") return fmPanScan;
  if (zoomMode == "center") return fmCenter;
  return fmNone;
}

int UprightWidth(const TFitSource& s) {
  // After a quarter turn the stored rows become columns, so the upright width is the stored height
  // less the top and bottom crop.
  return Turned(s.Rotation) ? s.Height - s.Crop.Top - s.Crop.Bottom
                            : s.Width - s.Crop.Left - s.Crop.Right;
}

int UprightHeight(const TFitSource& s) {
  return Turned(s.Rotation) ? s.Width - s.Crop.Left - s.Crop.Right
                            : s.Height - s.Crop.Top - s.Crop.Bottom;
}

TPads LetterboxPads(int width, int height, TRatio shown, TRatio frame) {
  TPads pads;
  if (width <= 0 || height <= 0) return pads;
  const int wideness = CompareShapes(shown, frame);
  if (wideness > 0) {
    // height * frame / shown: for square pixels this is height * (W/H) / (w/h) = W * h / w.
    const int inner =
        Even(static_cast<int>(MulDiv(height, frame.Num * shown.Den, frame.Den * shown.Num)));
    // Example: a 640x480 frame of shape 4:3 showing a 16:9 picture: MulDiv gives 360 rows, so each
    // band is 2 * (120 / 4) = 60. Both bands are equal and even, so rows left over when the excess
    // is not a multiple of 4 stay in the picture.
    pads.Top = pads.Bottom = 2 * ((height - inner) / 4);
  } else if (wideness < 0) {
    const int inner =
        Even(static_cast<int>(MulDiv(width, shown.Num * frame.Den, shown.Den * frame.Num)));
    pads.Left = pads.Right = 2 * ((width - inner) / 4);
  }
  return pads;
}

TCenterPad CenterPad(int width, int height, TRatio sampleAspect, TRatio frame) {
  // Odd values are rounded up to the next even number.
  auto upEven = [](int64_t v) { return static_cast<int>(v + (v & 1)); };
  auto ceilDiv = [](__int128 a, __int128 b) { return static_cast<int64_t>((a + b - 1) / b); };
  TCenterPad c;
  c.PaddedWidth = upEven(width);
  c.PaddedHeight = upEven(height);
  const TRatio shown = Ratio(width, height) * sampleAspect;
  const int wideness = CompareShapes(shown, frame);
  // The picture keeps its size and only one canvas side grows: 640x480 square pixels in a 16:9
  // frame give a width of ceil(480 * 16 / 9) = 854.
  if (wideness > 0) {
    // Rows that show width / frame: width * sar / frame.
    c.PaddedHeight = upEven(ceilDiv(static_cast<__int128>(width) * sampleAspect.Num * frame.Den,
                                    static_cast<__int128>(sampleAspect.Den) * frame.Num));
  } else if (wideness < 0) {
    c.PaddedWidth = upEven(ceilDiv(static_cast<__int128>(height) * frame.Num * sampleAspect.Den,
                                   static_cast<__int128>(frame.Den) * sampleAspect.Num));
  }
  c.X = Even((c.PaddedWidth - width) / 2);
  c.Y = Even((c.PaddedHeight - height) / 2);
  return c;
}

TPads PanScanCut(int width, int height, TRatio sampleAspect, TRatio frame) {
  TPads cut;
  if (width <= 0 || height <= 0) return cut;
  const TRatio shown = Ratio(width, height) * sampleAspect;
  const int wideness = CompareShapes(shown, frame);
  // Uneven excess: the two bands differ by two pixels, or one pixel stays.
  auto split = [](int64_t excess, int& first, int& second) {
    if (excess <= 0) return;
    first = Even(static_cast<int>(excess / 2));
    second = Even(static_cast<int>(excess - first));
  };
  if (wideness > 0) {
    // Example: 1920x1080 square pixels in a 4:3 frame keep 1080 * 4 / 3 = 1440 columns, and the
    // 480 excess is split 240 and 240.
    const int64_t keep =
        MulDivRound(height, frame.Num * sampleAspect.Den, frame.Den * sampleAspect.Num);
    split(width - keep, cut.Left, cut.Right);
  } else if (wideness < 0) {
    const int64_t keep =
        MulDivRound(width, sampleAspect.Num * frame.Den, sampleAspect.Den * frame.Num);
    split(height - keep, cut.Top, cut.Bottom);
  }
  return cut;
}

TPictureFit FitPicture(TFitMode mode, const TFitSource& s, const TFitTarget& t) {
  TPictureFit fit;
  fit.Crop = s.Crop;
  const int w = t.Width;
  const int h = t.Height;
  fit.OutputWidth = w;
  fit.OutputHeight = h;
  const bool turned = Turned(s.Rotation);
  auto setFrame = [&](int uprightWidth, int uprightHeight) {
    fit.FrameWidth = turned ? uprightHeight : uprightWidth;
    fit.FrameHeight = turned ? uprightWidth : uprightHeight;
  };
  const int uw = UprightWidth(s);
  const int uh = UprightHeight(s);
  // Degenerate sizes get the target as frame, the source crop unchanged and only the rotation
  // filter.
  if (uw <= 0 || uh <= 0 || w <= 0 || h <= 0) {
    setFrame(w, h);
    fit.Filters = UprightFilter(s.Rotation);
    return fit;
  }
  // A quarter turn swaps a pixel's width and height, so the sample aspect inverts.
  const TRatio sar = turned ? TRatio{s.SampleAspect.Den, s.SampleAspect.Num} : s.SampleAspect;
  const TRatio shown = Ratio(uw, uh) * sar;
  const TRatio square = Ratio(w, h);
  // Unknown modes fit like a full frame.
  if (mode == fmNone) mode = fmFull;

  // The display shape of the output frame: the source's own for "as source" and for a full frame
  // that may take any pixel shape, else square pixels, else the nearest one the output carries.
  const TRatio wanted = t.AsSource || (mode == fmFull && t.DisplayAspects.empty()) ? shown : square;
  TRatio frame = wanted;
  if (!t.DisplayAspects.empty()) {
    bool carried = false;
    for (const TRatio& a : t.DisplayAspects) carried |= a == wanted;
    // A wanted shape the output carries is kept except in full mode, where the carried shape
    // nearest the picture's own is taken.
    if (!carried || mode == fmFull) frame = Nearest(t.DisplayAspects, shown);
  }
  // Display shape divided by storage shape: a 16:9 frame on 720x576 (5:4) gives 64:45.
  fit.OutputSampleAspect = frame / square;

  std::string filters = UprightFilter(s.Rotation);
  switch (mode) {
    case fmCenter: {
      // Padded in source pixels, then scaled: the engine passes the cropped picture unscaled.
      const TCenterPad c = CenterPad(uw, uh, sar, frame);
      // Center mode's frame is the cropped source size, since padding and scaling happen in the
      // filters.
      setFrame(uw, uh);
      Append(filters, Format("pad=%d:%d:%d:%d:black,scale=%d:%d", c.PaddedWidth, c.PaddedHeight,
                             c.X, c.Y, w, h));
      break;
    }
    case fmPanScan:
      // The cuts are in upright coordinates and are added to the source crop on its stored sides;
      // only the rotation filter is added and the picture is scaled to the whole target.
      AddUprightBands(s.Rotation, PanScanCut(uw, uh, sar, frame), fit);
      setFrame(w, h);
      break;
    default: {
      // Full and letterbox share this path: letterbox always appends a pad, full only when the
      // chosen frame shape differs from the picture's so that the bands are not zero.
      const TPads pads = LetterboxPads(w, h, shown, frame);
      setFrame(w - pads.Left - pads.Right, h - pads.Top - pads.Bottom);
      const bool padded = pads.Left || pads.Right || pads.Top || pads.Bottom;
      if (mode == fmLetterbox || padded) {
        Append(filters, Format("pad=%d:%d:%d:%d", w, h, pads.Left, pads.Top));
      }
      break;
    }
  }
  fit.Filters = filters;
  return fit;
}

}  // namespace marten
