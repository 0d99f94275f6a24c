// The automatic crop: finds the black bands of letterboxed or pillarboxed video by looking at
// pictures taken across the file, as FFmpeg's cropdetect filter judges a line (its mean level
// against a limit). Plain functions; the sampler decodes with the codec libraries and may be
// called from any thread.
#pragma once

#include <string>
#include <vector>

#include "base/Bitmap24.h"
#include "profiles/PictureFit.h"

namespace marten {

// A line whose mean luma (0..255) is at or below this counts as black; cropdetect's default.
inline constexpr int kBlackLineLimit = 24;

// The black bands of one picture in pixels (not made even). A picture that is black all over
// has no content to keep: it gives bands covering it whole (Top = height, Left = width).
TCropBands BlackBands(const TBitmap24& picture, int limit = kBlackLineLimit);

// The bands that are black in every picture (the narrowest band of each edge, pictures black all
// over left out), made even toward zero so that no picture loses content. No picture with
// content: no crop.
TCropBands CommonBlackBands(const std::vector<TBitmap24>& pictures, int limit = kBlackLineLimit);

// Up to `count` pictures of the first video stream, spread evenly over the file (the start and
// the very end left out, where fades are); empty when the file cannot be read or has no picture.
std::vector<TBitmap24> SamplePictures(const std::string& fileName, int count = 8);

// SamplePictures and CommonBlackBands together.
TCropBands DetectBlackBorders(const std::string& fileName, int samples = 8);

}  // namespace marten
