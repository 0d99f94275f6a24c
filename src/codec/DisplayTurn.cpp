#include "codec/DisplayTurn.h"

#include <cmath>

#include "codec/FFmpeg.h"

extern "C" {
#include <libavutil/display.h>
}

namespace marten {

int UprightRotation(const AVStream* st) {
  if (!st) return 0;
  size_t size = 0;
  const uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (!matrix || size < 9 * sizeof(int32_t)) return 0;
  const double counterClockwise = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
  if (std::isnan(counterClockwise)) return 0;
  const int turn = static_cast<int>(std::lround(-counterClockwise / 90.0)) * 90;
  return ((turn % 360) + 360) % 360;
}

}  // namespace marten
