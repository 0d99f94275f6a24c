// The packet writer: the stream's bitstream filters, then interleaved writing.
#include <algorithm>

#include "codec/CodecLogger.h"
#include "codec/CodecUtils.h"
#include "engine/JobState.h"
#include "engine/TranscodeJob.h"

namespace marten {
namespace {

void Interleave(TOutputStreamState& ost, AVPacket* pkt) {
  // The end time uses dts, or pts when dts is unset, plus the duration; endPts only grows, so a
  // packet with dts 900 and duration 100 that follows one ending at 1200 leaves it at 1200.
  const int64_t start = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
  if (start != AV_NOPTS_VALUE) ost.endPts = std::max(ost.endPts, start + pkt->duration);
  const int written = av_interleaved_write_frame(ost.file->ctx.get(), pkt);
  if (written < 0) {
    throw EngineException(LibraryErrorText("av_interleaved_write_frame()", written));
  }
  ++ost.file->packetsWritten;
}

}  // namespace

void TCustomTranscodeJob::WritePacket(TOutputStreamState& ost, AVPacket* pkt) {
  AVBSFContext* bsf = ost.out->bsf.get();
  if (!bsf) return Interleave(ost, pkt);

  int r = av_bsf_send_packet(bsf, pkt);
  if (r < 0) {
    const AVCodecContext* enc = ost.out->enc.get();
    const std::string text =
        LibraryErrorText(Format("%s failed for stream %d, codec %s", bsf->filter->name,
                                pkt->stream_index, enc && enc->codec ? enc->codec->name : "copy"),
                         r);
    if (options_.exitOnError) throw EngineException(text);
    CodecLog(this, llError, text);
    // When the filters refuse the packet and exitOnError is off, the error is only logged and the
    // unfiltered packet is written as it is.
    return Interleave(ost, pkt);
  }
  // The filters took the packet's data: it serves again to receive theirs.
  while ((r = av_bsf_receive_packet(bsf, pkt)) >= 0) {
    // Each packet the filters return gets this output stream's index before muxing, so the muxer
    // files it under the right stream.
    pkt->stream_index = ost.st->index;
    Interleave(ost, pkt);
  }
}

}  // namespace marten
