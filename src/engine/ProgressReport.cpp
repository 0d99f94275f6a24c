// ReportProgress: the progress line, the progress callback values and the final summary.
#include <cmath>

#include "codec/CodecLogger.h"
#include "codec/CodecUtils.h"
#include "engine/JobState.h"
#include "engine/TranscodeJob.h"

namespace marten {
namespace {

// Joined inputs write one output stream through one stream state per input, each going on from
// where the one before ended: the state furthest on speaks for the stream (in a single file,
// every state has a stream of its own).
bool SpeaksForItsStream(const TTranscodeState& run, const TOutputStreamState& ost) {
  for (const TOutputStreamState& other : run.outputStreams) {
    if (&other == &ost || other.st != ost.st) continue;
    const bool further = other.frameNumber != ost.frameNumber ? other.frameNumber > ost.frameNumber
                         : other.endPts != ost.endPts         ? other.endPts > ost.endPts
                                                              : other.index < ost.index;
    if (further) return false;
  }
  return true;
}

}  // namespace

void TCustomTranscodeJob::ReportProgress(TTranscodeState& run, bool last, int currentInput) {
  TJobProgress p;
  p.currentFileIndex = currentInput;
  p.totalDurationUs = expectedTotalDurationUs_;

  AVIOContext* pb = outputList_.empty() ? nullptr : outputList_[0]->ctx->pb;
  if (pb) {
    p.totalSize = avio_size(pb);
    if (p.totalSize < 0) p.totalSize = avio_tell(pb);
  }

  double time = 1e10;
  for (const TOutputStreamState& ost : run.outputStreams) {
    if (!SpeaksForItsStream(run, ost)) continue;
    const double t = ost.OutputSeconds();
    if (t > 0 && t < time) time = t;
  }
  if (time < 0.01) time = 0.01;

  std::string line;
  bool videoSeen = false;
  for (TOutputStreamState& ost : run.outputStreams) {
    if (ost.out->type != AVMEDIA_TYPE_VIDEO || !SpeaksForItsStream(run, ost)) continue;
    const AVCodecContext* enc = ost.out->enc.get();
    const float quality = ost.encodingNeeded ? ost.EncoderStats().quality : -1.0f;
    if (videoSeen) {
      line += Format("q=%2.1f ", quality);
      continue;
    }
    videoSeen = true;
    const double elapsed = (av_gettime_relative() - run.loopStartUs) / 1000000.0;
    p.frameNumber = ost.frameNumber;
    if (p.frameNumber < 1) return;
    p.fps = elapsed > 1 ? static_cast<int>(p.frameNumber / elapsed + 0.5) : 0;
    p.quality = quality;
    line += Format("frame=%5d fps=%3d q=%3.1f ", p.frameNumber, p.fps, quality);
    if (last) line += "L";
    if (options_.qpHistogram) {
      const int bin = static_cast<int>(std::lround(quality));
      if (bin >= 0 && bin < static_cast<int>(run.qpHistogram.size())) ++run.qpHistogram[bin];
      for (int i = 0; i < 32; ++i) {
        line += Format("%X", static_cast<int>(std::lround(std::log2(run.qpHistogram[i] + 1))));
      }
    }
    if (enc && (enc->flags & AV_CODEC_FLAG_PSNR)) {
      line += "PSNR=";
      double total = 0;
      double totalScale = 0;
      for (int j = 0; j < 3; ++j) {
        double scale = double(enc->width) * enc->height * 255.0 * 255.0;
        if (j) scale /= 4;
        if (last) scale *= ost.frameNumber;
        const double error =
            last ? ost.EncoderStats().errorSums[j] : ost.EncoderStats().lastError[j];
        total += error;
        totalScale += scale;
        line += Format("%c:%2.2f ", "YUV"[j], Psnr(error / scale));
      }
      line += Format("*:%2.2f ", Psnr(total / totalScale));
    }
  }
  if (!videoSeen) {
    p.frameNumber = -1;
    p.fps = -1;
    p.quality = -1;
  }

  if (OnProgress || options_.verbosity > 0 || last) {
    p.bitRateKbps = static_cast<float>(p.totalSize * 8 / time / 1000);
    line += Format("size=%8.0fkB time=%0.2f bitrate=%6.1fkbits/s", p.totalSize / 1024.0, time,
                   p.bitRateKbps);
    if (duplicatedFrames_ || droppedFrames_) {
      line += Format(" dup=%d drop=%d", duplicatedFrames_, droppedFrames_);
    }
    if (syncChanged_ && options_.verbosity >= 0 && OnProgress) {
      syncChanged_ = false;
      CodecLog(this, llVerbose, line);
    }
    p.timeUs = static_cast<int64_t>(time * 1000000);
    if (OnProgress) {
      OnProgress(this, p);
    } else if (options_.verbosity >= 0) {
      CodecLog(this, llVerbose, line);
    }
  }

  if (last && options_.verbosity >= 0) {
    const double sum = double(videoBytes_) + audioBytes_ + globalHeaderBytes_;
    CodecLogFmt(this, llVerbose,
                "video:%1.0fkB audio:%1.0fkB global headers:%1.0fkB muxing overhead %f%%\r\n",
                videoBytes_ / 1024.0, audioBytes_ / 1024.0, globalHeaderBytes_ / 1024.0,
                sum > 0 ? (p.totalSize - sum) * 100.0 / sum : 0.0);
  }
}

}  // namespace marten
