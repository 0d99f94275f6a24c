// The subtitle path of an encoded subtitle output: decoded subtitles encoded again, DVB
// subtitles as two packets (the page, then its clearing at the end of the display time).
#include <algorithm>

#include "codec/CodecLogger.h"
#include "engine/JobState.h"
#include "engine/SeekTrim.h"
#include "engine/TranscodeJob.h"

namespace marten {

int TCustomTranscodeJob::DecodeSubtitle(TTranscodeState& run, TInputStreamState& ist,
                                        const AVPacket* pkt) {
  if (!pkt) return 0;
  AVSubtitleOwner sub;
  int got = 0;
  if (avcodec_decode_subtitle2(ist.settings->dec.get(), sub.get(), &got,
                               const_cast<AVPacket*>(pkt)) < 0) {
    return -1;
  }
  if (!got) return 0;
  // Like pictures, subtitles before the input's seek target or the output's start are left out.
  const int64_t target = inputs_[ist.fileIndex]->seekTargetUs;
  if (target != kNoTimestamp && StartsBeforeSeekTarget(ist.timeUs, target)) return 0;
  if (!options_.startTimeUs || ist.timeUs >= options_.startTimeUs) {
    for (TOutputStreamState& ost : run.outputStreams) {
      if (ost.source != &ist || !ost.encodingNeeded || stopRequested_) continue;
      AVSubtitle copy = *sub.get();  // each output adjusts its own display times
      WriteSubtitle(ost, ist, copy, pkt->pts);
    }
  }
  return 0;
}

void TCustomTranscodeJob::WriteSubtitle(TOutputStreamState& ost, const TInputStreamState& ist,
                                        AVSubtitle& sub, int64_t pts) {
  if (pts == AV_NOPTS_VALUE) {
    if (options_.exitOnError) throw EngineException("Subtitle packets must have a pts");
    CodecLog(this, llError, "Subtitle packets must have a pts");
    return;
  }
  AVCodecContext* enc = ost.out->enc.get();
  std::vector<uint8_t>& buffer = pictureState_->subtitleBuffer;
  if (buffer.empty()) buffer.resize(1048576);
  const bool dvb = enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE;
  const AVRational milliseconds{1, 1000};
  // On the output's time line, which begins at its start time, as pictures and sound do.
  const int64_t timeUs = av_rescale_q(pts, ist.st->time_base, AV_TIME_BASE_Q) +
                         av_rescale_q(sub.start_display_time, milliseconds, AV_TIME_BASE_Q) -
                         options_.startTimeUs;
  sub.pts = timeUs;
  sub.end_display_time -= sub.start_display_time;
  sub.start_display_time = 0;
  const unsigned rects = sub.num_rects;
  for (int i = 0; i < (dvb ? 2 : 1); ++i) {
    // The second DVB packet is an empty page: it clears the first at its end.
    if (i == 1) sub.num_rects = 0;
    const int size =
        avcodec_encode_subtitle(enc, buffer.data(), static_cast<int>(buffer.size()), &sub);
    sub.num_rects = rects;
    if (size < 0) throw EngineException("Subtitle encoding failed");
    AVPacketPtr pkt = MakePacket();
    if (!pkt || av_new_packet(pkt.get(), size) < 0) throw EngineException("Not enough memory");
    std::copy(buffer.begin(), buffer.begin() + size, pkt->data);
    pkt->stream_index = ost.st->index;
    // Display times in milliseconds, in whatever time base the stream has.
    pkt->pts = av_rescale_q(timeUs, AV_TIME_BASE_Q, ost.st->time_base) +
               av_rescale_q(i == 0 ? 0 : sub.end_display_time, milliseconds, ost.st->time_base);
    pkt->dts = pkt->pts;
    if (!dvb) pkt->duration = av_rescale_q(sub.end_display_time, milliseconds, ost.st->time_base);
    WritePacket(ost, pkt.get());
  }
  ++ost.frameNumber;
}

}  // namespace marten
