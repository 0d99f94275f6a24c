#include "engine/SeekTrim.h"

#include <algorithm>

namespace marten {

bool StartsBeforeSeekTarget(int64_t timeUs, int64_t targetUs) {
  return timeUs + kSeekToleranceUs < targetUs;
}

int64_t SamplesBeforeSeekTarget(int64_t timeUs, int sampleRate, int samples, int64_t targetUs) {
  if (sampleRate <= 0 || samples <= 0 || !StartsBeforeSeekTarget(timeUs, targetUs)) return 0;
  const int64_t before = av_rescale(targetUs - timeUs, sampleRate, 1000000);
  return std::clamp<int64_t>(before, 0, samples);
}

bool CutLeadingSamples(AVFrame* frame, int samples) {
  if (samples <= 0) return true;
  if (samples > frame->nb_samples) return false;
  const auto format = static_cast<AVSampleFormat>(frame->format);
  const int bytes = av_get_bytes_per_sample(format);
  const int channels = frame->ch_layout.nb_channels;
  if (bytes <= 0 || channels <= 0) return false;
  const bool planar = av_sample_fmt_is_planar(format);
  const int planes = planar ? channels : 1;
  const int64_t step = int64_t(samples) * bytes * (planar ? 1 : channels);
  for (int p = 0; p < planes; ++p) {
    frame->extended_data[p] += step;
    if (p < AV_NUM_DATA_POINTERS) frame->data[p] = frame->extended_data[p];
  }
  frame->nb_samples -= samples;
  return true;
}

}  // namespace marten
