#include "engine/Deinterlace.h"

#include <algorithm>
#include <cstring>

namespace marten {

void DeinterlacePlane(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int width,
                      int height) {
  const auto row = [&](int y) {
    return src + static_cast<ptrdiff_t>(std::clamp(y, 0, height - 1)) * srcStride;
  };
  for (int y = 0; y < height; ++y) {
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * dstStride;
    if ((y & 1) == 0) {
      std::memcpy(out, row(y), static_cast<size_t>(width));
      continue;
    }
    const uint8_t* m2 = row(y - 2);
    const uint8_t* m1 = row(y - 1);
    const uint8_t* c = row(y);
    const uint8_t* p1 = row(y + 1);
    const uint8_t* p2 = row(y + 2);
    for (int x = 0; x < width; ++x) {
      const int sum = -m2[x] + 4 * m1[x] + 2 * c[x] + 4 * p1[x] - p2[x];
      out[x] = static_cast<uint8_t>(std::clamp((sum + 4) >> 3, 0, 255));
    }
  }
}

bool DeinterlacePicture(AVFrame* dst, const AVFrame* src) {
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(src->format));
  if (!desc || dst->format != src->format || dst->width != src->width ||
      dst->height != src->height) {
    return false;
  }
  // Packed and paletted layouts have no lines of single samples to filter.
  if (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL |
                     AV_PIX_FMT_FLAG_BITSTREAM)) {
    return false;
  }
  if (!(desc->flags & AV_PIX_FMT_FLAG_PLANAR) && desc->nb_components != 1) return false;
  for (int c = 0; c < desc->nb_components; ++c) {
    if (desc->comp[c].depth != 8 || desc->comp[c].step != 1) return false;
  }
  const int planes = av_pix_fmt_count_planes(static_cast<AVPixelFormat>(src->format));
  for (int p = 0; p < planes; ++p) {
    const bool chroma = p == 1 || p == 2;
    const int width = chroma ? AV_CEIL_RSHIFT(src->width, desc->log2_chroma_w) : src->width;
    const int height = chroma ? AV_CEIL_RSHIFT(src->height, desc->log2_chroma_h) : src->height;
    DeinterlacePlane(dst->data[p], dst->linesize[p], src->data[p], src->linesize[p], width, height);
  }
  return true;
}

}  // namespace marten
