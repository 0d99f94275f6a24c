// The picture path of an encoded video output: frame-rate synchronisation by dropping and
// duplicating, then the encode step. Pictures go to the encoder as decoded: scaling, cropping,
// filters, hooks and previews are refused at the job's start.
#include <algorithm>
#include <cmath>

#include "codec/CodecLogger.h"
#include "codec/CodecUtils.h"
#include "engine/JobState.h"
#include "engine/TranscodeJob.h"

namespace marten {

void TCustomTranscodeJob::PrepareVideoOutput(TOutputStreamState& ost,
                                             const TInputStreamState& ist) {
  const AVCodecContext* enc = ost.out->enc.get();
  if (enc->pix_fmt == AV_PIX_FMT_NONE) {
    throw EngineException("Video pixel format is unknown, stream cannot be encoded");
  }
  const TJobOptions& o = options_;
  const AVCodecParameters* dec = ist.st->codecpar;
  const bool crop = o.cropTop || o.cropBottom || o.cropLeft || o.cropRight;
  if (crop || dec->width != enc->width || dec->height != enc->height ||
      dec->format != enc->pix_fmt) {
    RefuseEncoding(ost, "picture scaling, cropping or pixel format conversion");
  }
  if (useFilterGraph_) RefuseEncoding(ost, "video filters");
  if (o.deinterlace) RefuseEncoding(ost, "deinterlacing");
  if (OnCustomHook || !hooks_.Empty() || PreviewFlags()) {
    RefuseEncoding(ost, "picture hooks or previews");
  }
}

void TCustomTranscodeJob::WriteVideoFrame(TOutputStreamState& ost, AVFrame* frame) {
  AVCodecContext* enc = ost.out->enc.get();
  const TJobOptions& o = options_;
  const double syncSeconds = (ost.syncInput->timeUs - o.startTimeUs) / 1000000.0;
  const double syncFrames = syncSeconds / av_q2d(enc->time_base);
  int64_t n = 1;
  if (o.videoSync == 0) {
    ost.syncPosition = std::llround(syncFrames);
  } else {
    const double delta = syncFrames - ost.syncPosition;
    const bool variableRate =
        o.videoSync == 2 ||
        (o.videoSync < 0 && (ost.file->ctx->oformat->flags & AVFMT_VARIABLE_FPS));
    if (delta < -1.1) {
      n = 0;
    } else if (variableRate) {
      if (delta <= -0.6)
        n = 0;
      else if (delta > 0.6)
        ost.syncPosition = std::llround(syncFrames);
    } else if (delta > 1.1) {
      n = std::llround(delta);
    }
  }
  if (n == 0) {
    ++droppedFrames_;
    syncChanged_ = true;
    if (o.verbosity > 2) CodecLog(this, llVerbose, "*** drop!");
  } else if (n > 1) {
    duplicatedFrames_ += static_cast<int>(n - 1);
    syncChanged_ = true;
    if (o.verbosity > 2) CodecLogFmt(this, llVerbose, "*** %d dup!", static_cast<int>(n - 1));
  }
  n = std::min<int64_t>(n, int64_t(o.maxFrames[AVMEDIA_TYPE_VIDEO]) - ost.frameNumber);
  if (n <= 0) return;

  AVFramePtr picture = MakeFrame();
  if (av_frame_ref(picture.get(), frame) < 0) throw EngineException("Not enough memory");
  const bool interlaced = enc->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME);
  if (interlaced && o.topFieldFirst != -1) picture->top_field_first = o.topFieldFirst;
  if (enc->flags & AV_CODEC_FLAG_QSCALE) picture->quality = enc->global_quality;
  picture->pict_type = AV_PICTURE_TYPE_NONE;
  for (int64_t i = 0; i < n && !stopRequested_; ++i) {
    picture->pts = ost.syncPosition;
    EncodeFrame(ost, picture.get());
    ++ost.syncPosition;
    ++ost.frameNumber;
  }
}

}  // namespace marten
