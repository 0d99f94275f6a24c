// SetOption, SetGenericOption and the direct setters of the job.
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <unordered_map>

#include "codec/CodecLogger.h"
#include "codec/CodecUtils.h"
#include "engine/OptionValues.h"
#include "engine/TranscodeJob.h"

namespace marten {
namespace {

using TJob = TCustomTranscodeJob;
using THandler = std::function<void(TJob& job, const std::string& name, const std::string& value)>;

// Old name of a bitstream filter and the name it has now.
std::string CurrentBitstreamFilterSpec(const std::string& value) {
  const std::string name = BitstreamFilterName(value);
  if (name == "mjpega_dump_header") return "mjpegadump" + value.substr(name.size());
  return value;
}

// An installed program's own folder is not writable; the working directory is where a user
// looks for files a run leaves.
std::string WorkingFolder() {
  std::error_code ec;
  const auto folder = std::filesystem::current_path(ec);
  return ec ? std::string() : folder.string() + "/";
}

}  // namespace

bool TCustomTranscodeJob::SetGenericOption(const std::string& name, const std::string& value) {
  return defaults_ && defaults_->Set(name, value) == TCodecOptionDefaults::srAccepted;
}

void TCustomTranscodeJob::SetOption(const std::string& name, const std::string& value) {
  if (!ApplyKnownOption(name, value)) SetGenericOption(name, value);
}

bool TCustomTranscodeJob::ApplyKnownOption(const std::string& name, const std::string& value) {
  // The table is built once; its handlers reach the job's members from here.
  static const std::unordered_map<std::string, THandler> kTable = [] {
    std::unordered_map<std::string, THandler> t;
    auto ignored = +[](TJob& j, const std::string& n, const std::string&) {
      CodecLog(&j, llInfo, "Do nothing: option - " + n);
    };
    for (const char* n : {"L", "h", "version", "formats", "codecs", "bsfs", "protocols", "filters",
                          "i", "y", "benchmark"}) {
      t[n] = ignored;
    }
    t["threads"] = [](TJob&, const std::string& n, const std::string&) {
      throw EngineException("TODO: option - " + n);
    };
    for (const char* n : {"padtop", "padbottom", "padleft", "padright", "padcolor"}) {
      t[n] = [](TJob&, const std::string&, const std::string&) {
        throw EngineException("Please use vfilters=pad");
      };
    }
    t["timelimit"] = [](TJob& j, const std::string&, const std::string&) {
      CodecLog(&j, llWarning, "Warning: -timelimit not implemented on Windows");
    };

    // Files, time and limits.
    t["loglevel"] = [](TJob&, const std::string&, const std::string& v) {
      try {
        TCodecLogger::Instance().SetLogLevelText(v);
      } catch (const std::invalid_argument&) {
        throw EngineException(Format("Invalid loglevel \"%s\"", v.c_str()));
      }
    };
    t["f"] = [](TJob& j, const std::string&, const std::string& v) {
      if (v == "pgmyuv") {
        j.options_.format = "image2";
        j.options_.pgmyuvCompat = true;
        CodecLog(&j, llInfo, "pgmyuv format is deprecated, use image2");
      } else {
        j.options_.format = v;
      }
    };
    t["map"] = [](TJob& j, const std::string&, const std::string& v) {
      if (j.options_.streamMaps.size() >= kMaxStreamMaps) {
        throw EngineException(Format("Too many stream maps (at most %d)", kMaxStreamMaps));
      }
      j.options_.streamMaps.push_back(ParseStreamMap(v));
    };
    t["map_meta_data"] = [](TJob& j, const std::string&, const std::string& v) {
      if (j.options_.metaDataMaps.size() >= kMaxMetaDataMaps) {
        throw EngineException(Format("Too many metadata maps (at most %d)", kMaxMetaDataMaps));
      }
      j.options_.metaDataMaps.push_back(ParseMetaDataMap(v));
    };
    t["t"] = [](TJob& j, const std::string& n, const std::string& v) {
      j.SetRecordingTime(ParseTimeValue(n, v, false));
    };
    t["fs"] = [](TJob& j, const std::string&, const std::string& v) {
      j.options_.fileSizeLimit = ParseInt64Value(v);
    };
    t["ss"] = [](TJob& j, const std::string& n, const std::string& v) {
      j.options_.startTimeUs = ParseTimeValue(n, v, false);
    };
    t["itsoffset"] = [](TJob& j, const std::string& n, const std::string& v) {
      j.options_.inputTsOffsetUs = ParseTimeValue(n, v, false);
    };
    t["itsscale"] = [](TJob& j, const std::string&, const std::string& v) {
      const auto [index, scale] = ParseStreamScale(v);
      if (static_cast<unsigned long>(index) >= kMaxStreams) {
        throw EngineException(Format("stream index over MAX_STREAMS(%d)", kMaxStreams));
      }
      j.options_.inputTsScale[index] = static_cast<float>(scale);
    };
    t["timestamp"] = [](TJob& j, const std::string& n, const std::string& v) {
      j.options_.recordingTimestamp = std::llround(ParseTimeValue(n, v, true) / 1000000.0);
    };
    t["metadata"] = [](TJob& j, const std::string&, const std::string& v) {
      const size_t eq = v.find('=');
      if (eq == std::string::npos) throw EngineException("Missing =");
      j.options_.metadata.emplace_back(v.substr(0, eq), v.substr(eq + 1));
    };
    t["vframes"] = [](TJob& j, const std::string&, const std::string& v) {
      j.options_.maxFrames[AVMEDIA_TYPE_VIDEO] = ParseIntValue(v);
    };
    t["aframes"] = [](TJob& j, const std::string&, const std::string& v) {
      j.options_.maxFrames[AVMEDIA_TYPE_AUDIO] = ParseIntValue(v);
    };
    t["dframes"] = [](TJob& j, const std::string&, const std::string& v) {
      j.options_.maxFrames[AVMEDIA_TYPE_DATA] = ParseIntValue(v);
    };
    t["target"] = [](TJob& j, const std::string&, const std::string& v) { j.SetTarget(v); };
    t["copyts"] = [](TJob& j, const std::string&, const std::string&) {
      j.options_.copyTimestamps = true;
    };
    t["xerror"] = [](TJob& j, const std::string&, const std::string&) {
      j.options_.exitOnError = true;
    };
    t["streamid"] = [](TJob& j, const std::string& n, const std::string& v) {
      const size_t colon = v.find(':');
      if (colon == std::string::npos || colon == 0 || colon + 1 == v.size()) {
        throw EngineException(
            Format("Invalid value \"%s\" for option \"%s\", required syntax is \"index:value\"",
                   v.c_str(), n.c_str()));
      }
      const int index = ParseIntValue(v.substr(0, colon));
      const int id = ParseIntValue(v.substr(colon + 1));
      if (index < 0 || index >= kMaxStreams) {
        throw EngineException(Format("Invalid stream index %d for option \"%s\" (0 to %d)", index,
                                     n.c_str(), kMaxStreams - 1));
      }
      j.options_.streamIds[index] = id;
    };

    // Video.
    for (const char* n : {"b", "vb", "ab"}) {
      t[n] = [](TJob& j, const std::string& n, const std::string& v) { j.SetBitrate(n, v); };
    }
    t["r"] = [](TJob& j, const std::string&, const std::string& v) {
      AVRational rate{0, 0};
      if (av_parse_video_rate(&rate, v.c_str()) < 0) throw EngineException("Incorrect frame rate");
      j.options_.frameRateNum = rate.num;
      j.options_.frameRateDen = rate.den;
      j.options_.frameRateFromInput = false;
    };
    t["s"] = [](TJob& j, const std::string&, const std::string& v) {
      int w = 0, h = 0;
      if (av_parse_video_size(&w, &h, v.c_str()) < 0) throw EngineException("Incorrect frame size");
      j.options_.frameWidth = w;
      j.options_.frameHeight = h;
      j.options_.frameSizeFromInput = false;
    };
    t["aspect"] = [](TJob& j, const std::string&, const std::string& v) {
      const double aspect = ParseAspectValue(v);
      if (aspect == 0) throw EngineException("Incorrect aspect ratio specification.");
      j.options_.frameAspect = static_cast<float>(aspect);
    };
    t["pix_fmt"] = [](TJob& j, const std::string&, const std::string& v) {
      if (v == "list") return j.LogPixelFormats();
      const AVPixelFormat f = av_get_pix_fmt(v.c_str());
      if (f == AV_PIX_FMT_NONE) {
        throw EngineException(Format("Unknown pixel format requested: %s", v.c_str()));
      }
      j.options_.pixelFormat = f;
    };
    t["croptop"] = [](TJob& j, const std::string&, const std::string& v) {
      j.SetCropBand("Top", j.options_.cropTop, j.options_.frameHeight, ParseIntValue(v), true);
    };
    t["cropbottom"] = [](TJob& j, const std::string&, const std::string& v) {
      j.SetCropBand("Bottom", j.options_.cropBottom, j.options_.frameHeight, ParseIntValue(v),
                    true);
    };
    t["cropleft"] = [](TJob& j, const std::string&, const std::string& v) {
      j.SetCropBand("Left", j.options_.cropLeft, j.options_.frameWidth, ParseIntValue(v), false);
    };
    t["cropright"] = [](TJob& j, const std::string&, const std::string& v) {
      j.SetCropBand("Right", j.options_.cropRight, j.options_.frameWidth, ParseIntValue(v), false);
    };
    t["vn"] = [](TJob& j, const std::string&, const std::string& v) {
      j.options_.disabled[skVideo] = ParseBoolValue(v);
    };
    t["qscale"] = [](TJob& j, const std::string&, const std::string& v) {
      const float q = ParseFloatValue(v);
      if (!(q > 0.0f && q <= 255.0f)) throw EngineException("qscale must be > 0.0 and <= 255");
      j.options_.qscale = q;
    };
    t["vcodec"] = [](TJob& j, const std::string&, const std::string& v) {
      j.SetCodecChoice(skVideo, v);
    };
    t["pass"] = [](TJob& j, const std::string&, const std::string& v) {
      const int pass = ParseIntValue(v);
      if (pass != 1 && pass != 2) throw EngineException("pass number can be only 1 or 2");
      j.options_.pass = pass;
    };
    t["vstats"] = [](TJob& j, const std::string&, const std::string&) {
      const std::time_t now = std::time(nullptr);
      std::tm local{};
      localtime_r(&now, &local);
      j.options_.vstatsFileName =
          VstatsFileName(WorkingFolder(), local.tm_hour, local.tm_min, local.tm_sec);
    };
    t["vhook"] = [](TJob& j, const std::string&, const std::string& v) {
      if (j.hooks_.AddHook(SplitHookArguments(v)) != hrOk) {
        throw EngineException("Failed to add video hook function: " + v);
      }
    };
    t["intra_matrix"] = [](TJob& j, const std::string&, const std::string& v) {
      j.options_.intraMatrix = ParseMatrix(v);
    };
    t["inter_matrix"] = [](TJob& j, const std::string&, const std::string& v) {
      j.options_.interMatrix = ParseMatrix(v);
    };
    t["vtag"] = [](TJob& j, const std::string&, const std::string& v) {
      j.options_.codecTag[skVideo] = ParseCodecTag(v, "video");
    };
    t["newvideo"] = [](TJob& j, const std::string&, const std::string&) {
      j.AddStreamToLastOutput(skVideo);
    };
    t["vlang"] = [](TJob& j, const std::string&, const std::string& v) {
      j.options_.language[skVideo] = v;
    };

    // Audio.
    t["ar"] = [](TJob& j, const std::string&, const std::string& v) {
      const int rate = ParseIntValue(v);
      if (rate > 0) j.options_.sampleRate = rate;
    };
    t["ac"] = [](TJob& j, const std::string&, const std::string& v) {
      const int count = ParseIntValue(v);
      if (count > 0) j.options_.channels = count;
    };
    t["an"] = [](TJob& j, const std::string&, const std::string& v) {
      j.options_.disabled[skAudio] = ParseBoolValue(v);
    };
    t["acodec"] = [](TJob& j, const std::string&, const std::string& v) {
      j.SetCodecChoice(skAudio, v);
    };
    t["atag"] = [](TJob& j, const std::string&, const std::string& v) {
      j.options_.codecTag[skAudio] = ParseCodecTag(v, "audio");
    };
    t["newaudio"] = [](TJob& j, const std::string&, const std::string&) {
      j.AddStreamToLastOutput(skAudio);
    };
    t["alang"] = [](TJob& j, const std::string&, const std::string& v) {
      j.options_.language[skAudio] = v;
    };
    t["sample_fmt"] = [](TJob& j, const std::string&, const std::string& v) {
      if (v == "list") return j.LogSampleFormats();
      j.options_.sampleFormat = av_get_sample_fmt(v.c_str());
    };

    // Subtitles.
    t["sn"] = [](TJob& j, const std::string&, const std::string& v) {
      j.options_.disabled[skSubtitle] = ParseBoolValue(v);
    };
    t["scodec"] = [](TJob& j, const std::string&, const std::string& v) {
      j.SetCodecChoice(skSubtitle, v);
    };
    t["newsubtitle"] = [](TJob& j, const std::string&, const std::string&) {
      j.AddStreamToLastOutput(skSubtitle);
    };
    t["slang"] = [](TJob& j, const std::string&, const std::string& v) {
      j.options_.language[skSubtitle] = v;
    };
    t["stag"] = [](TJob& j, const std::string&, const std::string& v) {
      j.options_.codecTag[skSubtitle] = ParseCodecTag(v, "subtitle");
    };

    // Options that only store their value.
    using TBool = bool TJobOptions::*;
    for (const auto& [n, field] : std::initializer_list<std::pair<const char*, TBool>>{
             {"dump", &TJobOptions::dumpPackets},
             {"hex", &TJobOptions::hexDump},
             {"re", &TJobOptions::nativeRate},
             {"loop_input", &TJobOptions::loopInput},
             {"shortest", &TJobOptions::shortest},
             {"isync", &TJobOptions::inputSync},
             {"intra", &TJobOptions::intraOnly},
             {"sameq", &TJobOptions::sameQuality},
             {"deinterlace", &TJobOptions::deinterlace},
             {"psnr", &TJobOptions::psnr},
             {"qphist", &TJobOptions::qpHistogram},
             {"force_fps", &TJobOptions::forceFps}}) {
      t[n] = [field = field](TJob& j, const std::string&, const std::string& v) {
        j.options_.*field = ParseBoolValue(v);
      };
    }
    using TInt = int TJobOptions::*;
    for (const auto& [n, field] : std::initializer_list<std::pair<const char*, TInt>>{
             {"loop_output", &TJobOptions::loopOutput},
             {"v", &TJobOptions::verbosity},
             {"vsync", &TJobOptions::videoSync},
             {"async", &TJobOptions::audioSync},
             {"vglobal", &TJobOptions::videoGlobalHeader},
             {"programid", &TJobOptions::programId},
             {"copyinkf", &TJobOptions::copyInitialNonKeyFrames},
             {"vc", &TJobOptions::captureChannel},
             {"vdt", &TJobOptions::videoDiscard},
             {"me_threshold", &TJobOptions::meThreshold},
             {"top", &TJobOptions::topFieldFirst},
             {"dc", &TJobOptions::intraDcPrecision},
             {"vol", &TJobOptions::volume}}) {
      t[n] = [field = field](TJob& j, const std::string&, const std::string& v) {
        j.options_.*field = ParseIntValue(v);
      };
    }
    using TFloat = float TJobOptions::*;
    for (const auto& [n, field] : std::initializer_list<std::pair<const char*, TFloat>>{
             {"adrift_threshold", &TJobOptions::audioDriftThreshold},
             {"dts_delta_threshold", &TJobOptions::dtsDeltaThreshold},
             {"muxdelay", &TJobOptions::muxDelay},
             {"muxpreload", &TJobOptions::muxPreload},
             {"aq", &TJobOptions::audioQuality}}) {
      t[n] = [field = field](TJob& j, const std::string&, const std::string& v) {
        j.options_.*field = ParseFloatValue(v);
      };
    }
    using TText = std::string TJobOptions::*;
    for (const auto& [n, field] : std::initializer_list<std::pair<const char*, TText>>{
             {"tvstd", &TJobOptions::tvStandard},
             {"rc_override", &TJobOptions::rcOverride},
             {"passlogfile", &TJobOptions::passLogFile},
             {"vstats_file", &TJobOptions::vstatsFileName},
             {"vfilters", &TJobOptions::videoFilters},
             {"vf", &TJobOptions::videoFilters}}) {
      t[n] = [field = field](TJob& j, const std::string&, const std::string& v) {
        j.options_.*field = v;
      };
    }

    // Bitstream filters and presets.
    for (const char* n : {"absf", "vbsf", "sbsf"}) {
      t[n] = [](TJob& j, const std::string& n, const std::string& v) {
        j.SetBitstreamFilter(n, v);
      };
    }
    for (const char* n : {"apre", "vpre", "spre", "fpre"}) {
      t[n] = [](TJob& j, const std::string& n, const std::string& v) { j.LoadPreset(n, v); };
    }
    return t;
  }();

  const auto it = kTable.find(name);
  if (it == kTable.end()) return false;
  it->second(*this, name, value);
  return true;
}

void TCustomTranscodeJob::SetBitrate(const std::string& name, const std::string& value) {
  if (!SetGenericOption(name, value)) return;
  const AVMediaType type = name[0] == 'a' ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO;
  int64_t bitRate = 0;
  av_opt_get_int(defaults_->CodecSet(type), "b", 0, &bitRate);
  if (bitRate < 1000) {
    CodecLog(this, llWarning,
             "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not "
             "kbits/s");
  }
}

void TCustomTranscodeJob::SetCropBand(const char* side, int& band, int& frameSize, int value,
                                      bool vertical) {
  if (value <= 0) return;
  if (value >= frameSize) {
    throw EngineException(
        Format("%s crop dimensions are outside the range of the original image.\nRemember to "
               "crop first and scale second.",
               vertical ? "Vertical" : "Horizontal"));
  }
  CodecLogFmt(this, llWarning, "Crop%s is deprecated in favor of the crop avfilter", side);
  band = value;
  frameSize -= value;
}

void TCustomTranscodeJob::SetBitstreamFilter(const std::string& name, const std::string& value) {
  if (value.empty() || value[0] == '=') return;
  const std::string spec = CurrentBitstreamFilterSpec(value);
  if (!av_bsf_get_by_name(BitstreamFilterName(spec).c_str())) {
    throw EngineException(Format("Unknown bitstream filter %s", Trim(value).c_str()));
  }
  const TStreamKind kind = name[0] == 'v' ? skVideo : name[0] == 'a' ? skAudio : skSubtitle;
  options_.bitstreamFilters[kind].push_back(spec);
}

void TCustomTranscodeJob::SetCodecChoice(TStreamKind kind, const std::string& value) {
  TCodecChoice& c = options_.codec[kind];
  c.name.clear();
  if (value == "copy")
    c.copy = true;
  else
    c.name = value;
}

void TCustomTranscodeJob::SetTarget(const std::string& value) {
  std::string kind = Trim(value);
  std::string norm = "auto";
  for (const char* prefix : {"pal-", "ntsc-", "film-"}) {
    if (StartsWith(kind, prefix)) {
      norm = std::string(prefix, std::strlen(prefix) - 1);
      kind = kind.substr(std::strlen(prefix));
      break;
    }
  }
  ApplyTarget(kind, norm, "ntsc");
}

void TCustomTranscodeJob::LogPixelFormats() const {
  CodecLog(this, llInfo, "Pixel formats:");
  CodecLog(this, llInfo, "NAME            NB_COMPONENTS BITS_PER_PIXEL");
  for (const AVPixFmtDescriptor* d = av_pix_fmt_desc_next(nullptr); d;
       d = av_pix_fmt_desc_next(d)) {
    CodecLogFmt(this, llInfo, "%-16s %7d %13d", d->name, d->nb_components,
                av_get_bits_per_pixel(d));
  }
}

void TCustomTranscodeJob::LogSampleFormats() const {
  char line[128];
  CodecLog(this, llInfo, av_get_sample_fmt_string(line, sizeof line, AV_SAMPLE_FMT_NONE));
  for (int f = 0; f < AV_SAMPLE_FMT_NB; ++f) {
    CodecLog(this, llInfo,
             av_get_sample_fmt_string(line, sizeof line, static_cast<AVSampleFormat>(f)));
  }
}

// Direct setters.

void TCustomTranscodeJob::SetPreviewFlags(uint8_t flags) {
  std::lock_guard lock(PreviewLock());
  previewFlags_ = flags;
}

uint8_t TCustomTranscodeJob::PreviewFlags() const {
  std::lock_guard lock(PreviewLock());
  return previewFlags_;
}

void TCustomTranscodeJob::SetStartTime(int64_t timeUs) {
  if (timeUs != kNoTimestamp) options_.startTimeUs = timeUs;
}

void TCustomTranscodeJob::SetRecordingTime(int64_t timeUs) {
  if (timeUs == kNoTimestamp) return;
  options_.recordingTimeUs = timeUs;
  expectedTotalDurationUs_ = timeUs;
}

void TCustomTranscodeJob::SetProgramId(int value) {
  if (value >= 0) options_.programId = value;
}

void TCustomTranscodeJob::SetVolume(int value) {
  if (value >= 0) options_.volume = value;
}

void TCustomTranscodeJob::SetMuxDelay(float seconds) {
  if (seconds > 0) options_.muxDelay = seconds;
}

void TCustomTranscodeJob::SetMuxPreload(float seconds) {
  if (seconds > 0) options_.muxPreload = seconds;
}

void TCustomTranscodeJob::SetCropBands(int top, int bottom, int left, int right) {
  SetOption("croptop", std::to_string(top));
  SetOption("cropbottom", std::to_string(bottom));
  SetOption("cropleft", std::to_string(left));
  SetOption("cropright", std::to_string(right));
}

void TCustomTranscodeJob::SetVideoCodec(const std::string& name) {
  if (!name.empty()) SetOption("vcodec", name);
}

void TCustomTranscodeJob::SetAudioCodec(const std::string& name) {
  if (!name.empty()) SetOption("acodec", name);
}

void TCustomTranscodeJob::SetSubtitleCodec(const std::string& name) {
  if (!name.empty()) SetOption("scodec", name);
}

void TCustomTranscodeJob::SetVideoTag(const std::string& tag) {
  if (!tag.empty()) SetOption("vtag", tag);
}

void TCustomTranscodeJob::SetAudioTag(const std::string& tag) {
  if (!tag.empty()) SetOption("atag", tag);
}

void TCustomTranscodeJob::SetSampleRate(int hz) {
  if (hz > 0) options_.sampleRate = hz;
}

void TCustomTranscodeJob::SetChannels(int count) {
  if (count > 0) options_.channels = count;
}

void TCustomTranscodeJob::SetFilters(const std::string& text) {
  if (!text.empty()) options_.videoFilters = text;
}

void TCustomTranscodeJob::AddMetadata(const std::string& key, const std::string& value) {
  options_.metadata.emplace_back(key, value);
}

void TCustomTranscodeJob::SetIntParameter(const std::string& name, int value) {
  SetGenericOption(name, std::to_string(value));
}

}  // namespace marten
