// ApplyTarget: the settings of the video disc formats vcd, svcd, dvd and dv.
#include "engine/DiscTargets.h"

#include <cmath>

#include "codec/CodecLogger.h"
#include "codec/CodecUtils.h"
#include "engine/JobState.h"
#include "engine/TranscodeJob.h"

namespace marten {
namespace {

// One disc kind; a null text leaves that setting unchanged.
struct TTargetRow {
  const char* kind;
  const char* videoCodec;
  const char* audioCodec;
  const char* format;
  const char* sizePal;
  const char* sizeOther;
  bool gop;
  const char* bitRate;
  const char* maxRate;
  const char* minRate;
  const char* bufSize;
  const char* flags;
  const char* audioBitRate;
  int sampleRate;
  bool monoBecomesStereo;  // else: always 2 channels
  const char* packetSize;
  const char* muxRate;
  float muxPreload;  // 0: unchanged
  const char* assumedAspect;
};

constexpr TTargetRow kTargets[] = {
    {"vcd", "mpeg1video", "mp2", "vcd", "352x288", "352x240", true, "1150000", "1150000", "1150000",
     "327680", nullptr, "224000", 44100, false, "2324", "1411200", 0.44f, "4:3"},
    {"svcd", "mpeg2video", "mp2", "svcd", "480x576", "480x480", true, "2040000", "2516000", "0",
     "1835008", "+scan_offset", "224000", 44100, true, "2324", nullptr, 0, "4:3"},
    {"dvd", "mpeg2video", "ac3", "dvd", "720x576", "720x480", true, "6000000", "9000000", "0",
     "1835008", nullptr, "448000", 48000, true, "2048", "10080000", 0, "16:9"},
    {"dv", nullptr, nullptr, "dv", "720x576", "720x480", false, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, 48000, false, nullptr, nullptr, 0, nullptr},
    {"dv50", nullptr, nullptr, "dv", "720x576", "720x480", false, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, 48000, false, nullptr, nullptr, 0, nullptr},
};

const char* const kNormRates[] = {"25", "30000/1001", "24000/1001"};

}  // namespace

int64_t MilliFrameRate(int num, int den) {
  return den == 0 ? 0 : std::llround(num * 1000.0 / den);
}

TTvNorm NormOfFrameRate(int64_t milliFps) {
  if (milliFps == 25000) return tnPal;
  if (milliFps == 29970 || milliFps == 23976) return tnNtsc;
  return tnUnknown;
}

void TCustomTranscodeJob::ApplyTarget(const std::string& kind, const std::string& norm,
                                      const std::string& fallbackNorm) {
  TTvNorm n = tnUnknown;
  if (norm == "pal") {
    n = tnPal;
  } else if (norm == "ntsc") {
    n = tnNtsc;
  } else if (norm == "film") {
    n = tnFilm;
  } else {
    if (options_.frameRateDen == 0) throw EngineException("frame_rate is invalid.");
    n = NormOfFrameRate(MilliFrameRate(options_.frameRateNum, options_.frameRateDen));
    for (const auto& in : inputs_) {
      for (unsigned i = 0; n == tnUnknown && i < in->ctx->nb_streams; ++i) {
        const AVStream* st = in->ctx->streams[i];
        if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        const AVRational rate = st->r_frame_rate.num ? st->r_frame_rate : st->avg_frame_rate;
        n = NormOfFrameRate(MilliFrameRate(rate.num, rate.den));
      }
    }
    if (n == tnUnknown)
      n = fallbackNorm == "film" ? tnFilm : fallbackNorm == "ntsc" ? tnNtsc : tnPal;
    if (options_.verbosity > 0) {
      CodecLogFmt(this, llVerbose, "Assuming %s for target.", n == tnPal ? "PAL" : "NTSC");
    }
  }

  const TTargetRow* row = nullptr;
  for (const TTargetRow& r : kTargets) {
    if (kind == r.kind) row = &r;
  }
  if (!row) throw EngineException("Unknown target type");

  const bool pal = n == tnPal;
  auto generic = [&](const char* name, const char* value) {
    if (value) SetGenericOption(name, value);
  };
  if (row->videoCodec) SetOption("vcodec", row->videoCodec);
  if (row->audioCodec) SetOption("acodec", row->audioCodec);
  SetOption("f", row->format);
  SetOption("s", pal ? row->sizePal : row->sizeOther);
  if (kind == "dv50") {
    SetOption("pix_fmt", "yuv422p");
  } else if (kind == "dv") {
    SetOption("pix_fmt", pal ? "yuv420p" : "yuv411p");
  }
  SetOption("r", kNormRates[n]);
  if (row->gop) SetGenericOption("g", pal ? "15" : "18");
  generic("b", row->bitRate);
  generic("maxrate", row->maxRate);
  generic("minrate", row->minRate);
  generic("bufsize", row->bufSize);
  generic("flags", row->flags);
  generic("ab", row->audioBitRate);
  options_.sampleRate = row->sampleRate;
  if (!row->monoBecomesStereo)
    options_.channels = 2;
  else if (options_.channels == 1)
    options_.channels = 2;
  generic("packetsize", row->packetSize);
  generic("muxrate", row->muxRate);
  if (row->muxPreload > 0) options_.muxPreload = row->muxPreload;
  if (row->assumedAspect && options_.frameAspect == 0) {
    SetOption("aspect", row->assumedAspect);
    CodecLogFmt(this, llInfo, "Assuming %s for aspect ratio", row->assumedAspect);
  }
}

}  // namespace marten
