// Bitmap subtitles on YUV 4:2:0 pictures: palette conversion and alpha blending.
#pragma once

#include <cstdint>

#include "codec/FFmpeg.h"

namespace marten {

// One palette entry 0xAARRGGBB to 0xAAYYUUVV with the BT.601 studio-range coefficients in fixed
// point with 10 fractional bits.
uint32_t PaletteToYuva(uint32_t argb);

// Converts the palette of a bitmap subtitle rectangle (data[1]) in place.
void ConvertSubtitlePalette(AVSubtitleRect& rect);

// Blends a bitmap rectangle whose palette holds YUVA entries into a YUV 4:2:0 picture; chroma is
// blended with the alpha and colour averaged over each 2 x 2 block. Parts outside the picture
// are clipped.
void BlendSubtitleRect(AVFrame& picture, const AVSubtitleRect& rect);

}  // namespace marten
