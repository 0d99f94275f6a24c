// SetOption, SetGenericOption and the direct setters of the job.
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "codec/CodecLogger.h"
#include "codec/CodecUtils.h"
#include "engine/OptionValues.h"
#include "engine/TranscodeJob.h"

namespace marten {
namespace {

using TJob = TCustomTranscodeJob;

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

// The options that need more than storing their value. A friend of the job, so that a row can
// name its handler.
struct TJobOptionCalls {
  static void LogLevel(TJob&, const std::string&, const std::string& v) {
    try {
      TCodecLogger::Instance().SetLogLevelText(v);
    } catch (const std::invalid_argument&) {
      throw EngineException(Format("Invalid loglevel \"%s\"", v.c_str()));
    }
  }
  static void ContainerFormat(TJob& j, const std::string&, const std::string& v) {
    if (v == "pgmyuv") {
      j.options_.format = "image2";
      j.options_.pgmyuvCompat = true;
      CodecLog(&j, llInfo, "pgmyuv format is deprecated, use image2");
    } else {
      j.options_.format = v;
    }
  }
  static void Map(TJob& j, const std::string&, const std::string& v) {
    if (j.options_.streamMaps.size() >= kMaxStreamMaps) {
      throw EngineException(Format("Too many stream maps (at most %d)", kMaxStreamMaps));
    }
    j.options_.streamMaps.push_back(ParseStreamMap(v));
  }
  static void MapMetaData(TJob& j, const std::string&, const std::string& v) {
    if (j.options_.metaDataMaps.size() >= kMaxMetaDataMaps) {
      throw EngineException(Format("Too many metadata maps (at most %d)", kMaxMetaDataMaps));
    }
    j.options_.metaDataMaps.push_back(ParseMetaDataMap(v));
  }
  static void RecordingTime(TJob& j, const std::string& n, const std::string& v) {
    j.SetRecordingTime(ParseTimeValue(n, v, false));
  }
  static void FileSize(TJob& j, const std::string&, const std::string& v) {
    j.options_.fileSizeLimit = ParseInt64Value(v);
  }
  static void StartTime(TJob& j, const std::string& n, const std::string& v) {
    j.options_.startTimeUs = ParseTimeValue(n, v, false);
  }
  static void InputOffset(TJob& j, const std::string& n, const std::string& v) {
    j.options_.inputTsOffsetUs = ParseTimeValue(n, v, false);
  }
  static void InputScale(TJob& j, const std::string&, const std::string& v) {
    const auto [index, scale] = ParseStreamScale(v);
    if (static_cast<unsigned long>(index) >= kMaxStreams) {
      throw EngineException(Format("stream index over MAX_STREAMS(%d)", kMaxStreams));
    }
    j.options_.inputTsScale[index] = static_cast<float>(scale);
  }
  static void Timestamp(TJob& j, const std::string& n, const std::string& v) {
    j.options_.recordingTimestamp = std::llround(ParseTimeValue(n, v, true) / 1000000.0);
  }
  static void Metadata(TJob& j, const std::string&, const std::string& v) {
    const size_t eq = v.find('=');
    if (eq == std::string::npos) throw EngineException("Missing =");
    j.options_.metadata.emplace_back(v.substr(0, eq), v.substr(eq + 1));
  }
  template <AVMediaType Type>
  static void MaxFrames(TJob& j, const std::string&, const std::string& v) {
    j.options_.maxFrames[Type] = ParseIntValue(v);
  }
  static void CopyTimestamps(TJob& j, const std::string&, const std::string&) {
    j.options_.copyTimestamps = true;
  }
  static void ExitOnError(TJob& j, const std::string&, const std::string&) {
    j.options_.exitOnError = true;
  }
  static void Target(TJob& j, const std::string&, const std::string& v) { j.SetTarget(v); }
  static void StreamId(TJob& j, const std::string& n, const std::string& v) {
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
  }
  static void Bitrate(TJob& j, const std::string& n, const std::string& v) { j.SetBitrate(n, v); }
  static void FrameRate(TJob& j, const std::string&, const std::string& v) {
    AVRational rate{0, 0};
    if (av_parse_video_rate(&rate, v.c_str()) < 0) throw EngineException("Incorrect frame rate");
    j.options_.frameRateNum = rate.num;
    j.options_.frameRateDen = rate.den;
    j.options_.frameRateFromInput = false;
  }
  static void FrameSize(TJob& j, const std::string&, const std::string& v) {
    int w = 0, h = 0;
    if (av_parse_video_size(&w, &h, v.c_str()) < 0) throw EngineException("Incorrect frame size");
    j.options_.frameWidth = w;
    j.options_.frameHeight = h;
    j.options_.frameSizeFromInput = false;
  }
  static void Aspect(TJob& j, const std::string&, const std::string& v) {
    const double aspect = ParseAspectValue(v);
    if (aspect == 0) throw EngineException("Incorrect aspect ratio specification.");
    j.options_.frameAspect = static_cast<float>(aspect);
  }
  static void PixelFormat(TJob& j, const std::string&, const std::string& v) {
    if (v == "list") return j.LogPixelFormats();
    const AVPixelFormat f = av_get_pix_fmt(v.c_str());
    if (f == AV_PIX_FMT_NONE) {
      throw EngineException(Format("Unknown pixel format requested: %s", v.c_str()));
    }
    j.options_.pixelFormat = f;
  }
  static void CropTop(TJob& j, const std::string&, const std::string& v) {
    j.SetCropBand("Top", j.options_.cropTop, j.options_.frameHeight, ParseIntValue(v), true);
  }
  static void CropBottom(TJob& j, const std::string&, const std::string& v) {
    j.SetCropBand("Bottom", j.options_.cropBottom, j.options_.frameHeight, ParseIntValue(v), true);
  }
  static void CropLeft(TJob& j, const std::string&, const std::string& v) {
    j.SetCropBand("Left", j.options_.cropLeft, j.options_.frameWidth, ParseIntValue(v), false);
  }
  static void CropRight(TJob& j, const std::string&, const std::string& v) {
    j.SetCropBand("Right", j.options_.cropRight, j.options_.frameWidth, ParseIntValue(v), false);
  }
  template <TStreamKind Kind>
  static void Disable(TJob& j, const std::string&, const std::string& v) {
    j.options_.disabled[Kind] = ParseBoolValue(v);
  }
  static void Qscale(TJob& j, const std::string&, const std::string& v) {
    const float q = ParseFloatValue(v);
    if (!(q > 0.0f && q <= 255.0f)) throw EngineException("qscale must be > 0.0 and <= 255");
    j.options_.qscale = q;
  }
  template <TStreamKind Kind>
  static void Codec(TJob& j, const std::string&, const std::string& v) {
    j.SetCodecChoice(Kind, v);
  }
  static void Pass(TJob& j, const std::string&, const std::string& v) {
    const int pass = ParseIntValue(v);
    if (pass != 1 && pass != 2) throw EngineException("pass number can be only 1 or 2");
    j.options_.pass = pass;
  }
  static void Vstats(TJob& j, const std::string&, const std::string&) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    j.options_.vstatsFileName =
        VstatsFileName(WorkingFolder(), local.tm_hour, local.tm_min, local.tm_sec);
  }
  static void Vhook(TJob& j, const std::string&, const std::string& v) {
    if (j.hooks_.AddHook(SplitHookArguments(v)) != hrOk) {
      throw EngineException("Failed to add video hook function: " + v);
    }
  }
  static void IntraMatrix(TJob& j, const std::string&, const std::string& v) {
    j.options_.intraMatrix = ParseMatrix(v);
  }
  static void InterMatrix(TJob& j, const std::string&, const std::string& v) {
    j.options_.interMatrix = ParseMatrix(v);
  }
  template <TStreamKind Kind>
  static void Tag(TJob& j, const std::string&, const std::string& v) {
    static constexpr const char* kKinds[] = {"video", "audio", "subtitle"};
    j.options_.codecTag[Kind] = ParseCodecTag(v, kKinds[Kind]);
  }
  template <TStreamKind Kind>
  static void NewStream(TJob& j, const std::string&, const std::string&) {
    j.AddStreamToLastOutput(Kind);
  }
  template <TStreamKind Kind>
  static void Language(TJob& j, const std::string&, const std::string& v) {
    j.options_.language[Kind] = v;
  }
  static void SampleRate(TJob& j, const std::string&, const std::string& v) {
    const int rate = ParseIntValue(v);
    if (rate > 0) j.options_.sampleRate = rate;
  }
  static void Channels(TJob& j, const std::string&, const std::string& v) {
    const int count = ParseIntValue(v);
    if (count > 0) j.options_.channels = count;
  }
  static void SampleFormat(TJob& j, const std::string&, const std::string& v) {
    if (v == "list") return j.LogSampleFormats();
    j.options_.sampleFormat = av_get_sample_fmt(v.c_str());
  }
  static void BitstreamFilter(TJob& j, const std::string& n, const std::string& v) {
    j.SetBitstreamFilter(n, v);
  }
  static void Preset(TJob& j, const std::string& n, const std::string& v) { j.LoadPreset(n, v); }
};

namespace {

// What a row does with its option's value.
enum TRowKind {
  rkIgnored,  // logs its message
  rkRemoved,  // refuses with its message
  rkWarning,  // logs its message as a warning and goes on
  rkFlag,     // stores the value into a field of the options
  rkInt,
  rkFloat,
  rkText,
  rkCall,  // hands the option to its handler
};

using TOptionCall = void (*)(TJob&, const std::string& name, const std::string& value);

struct TOptionRow {
  const char* name;
  TRowKind kind;
  const char* message = nullptr;  // "%s" in it stands for the option's name
  bool TJobOptions::*flag = nullptr;
  int TJobOptions::*integer = nullptr;
  float TJobOptions::*real = nullptr;
  std::string TJobOptions::*text = nullptr;
  TOptionCall call = nullptr;
};

constexpr TOptionRow Ignored(const char* name) {
  return {name, rkIgnored, "Do nothing: option - %s"};
}
constexpr TOptionRow Removed(const char* name, const char* message) {
  return {name, rkRemoved, message};
}
constexpr TOptionRow Warning(const char* name, const char* message) {
  return {name, rkWarning, message};
}
constexpr TOptionRow Field(const char* name, bool TJobOptions::*field) {
  TOptionRow r{name, rkFlag};
  r.flag = field;
  return r;
}
constexpr TOptionRow Field(const char* name, int TJobOptions::*field) {
  TOptionRow r{name, rkInt};
  r.integer = field;
  return r;
}
constexpr TOptionRow Field(const char* name, float TJobOptions::*field) {
  TOptionRow r{name, rkFloat};
  r.real = field;
  return r;
}
constexpr TOptionRow Field(const char* name, std::string TJobOptions::*field) {
  TOptionRow r{name, rkText};
  r.text = field;
  return r;
}
constexpr TOptionRow Call(const char* name, TOptionCall call) {
  TOptionRow r{name, rkCall};
  r.call = call;
  return r;
}

using C = TJobOptionCalls;
using O = TJobOptions;

const TOptionRow kOptionRows[] = {
    // Options of the command-line program that a job has no use for, and those it lost.
    Ignored("L"),
    Ignored("h"),
    Ignored("version"),
    Ignored("formats"),
    Ignored("codecs"),
    Ignored("bsfs"),
    Ignored("protocols"),
    Ignored("filters"),
    Ignored("i"),
    Ignored("y"),
    Ignored("benchmark"),
    Removed("threads", "TODO: option - %s"),
    Removed("padtop", "Please use vfilters=pad"),
    Removed("padbottom", "Please use vfilters=pad"),
    Removed("padleft", "Please use vfilters=pad"),
    Removed("padright", "Please use vfilters=pad"),
    Removed("padcolor", "Please use vfilters=pad"),
    Warning("timelimit", "Warning: -timelimit not implemented on Windows"),

    // Files, time and limits.
    Call("loglevel", C::LogLevel),
    Call("f", C::ContainerFormat),
    Call("map", C::Map),
    Call("map_meta_data", C::MapMetaData),
    Call("t", C::RecordingTime),
    Call("fs", C::FileSize),
    Call("ss", C::StartTime),
    Call("itsoffset", C::InputOffset),
    Call("itsscale", C::InputScale),
    Call("timestamp", C::Timestamp),
    Call("metadata", C::Metadata),
    Call("vframes", C::MaxFrames<AVMEDIA_TYPE_VIDEO>),
    Call("aframes", C::MaxFrames<AVMEDIA_TYPE_AUDIO>),
    Call("dframes", C::MaxFrames<AVMEDIA_TYPE_DATA>),
    Call("target", C::Target),
    Call("streamid", C::StreamId),
    Call("copyts", C::CopyTimestamps),
    Call("xerror", C::ExitOnError),

    // Video.
    Call("b", C::Bitrate),
    Call("vb", C::Bitrate),
    Call("r", C::FrameRate),
    Call("s", C::FrameSize),
    Call("aspect", C::Aspect),
    Call("pix_fmt", C::PixelFormat),
    Call("croptop", C::CropTop),
    Call("cropbottom", C::CropBottom),
    Call("cropleft", C::CropLeft),
    Call("cropright", C::CropRight),
    Call("vn", C::Disable<skVideo>),
    Call("qscale", C::Qscale),
    Call("vcodec", C::Codec<skVideo>),
    Call("pass", C::Pass),
    Call("vstats", C::Vstats),
    Call("vhook", C::Vhook),
    Call("intra_matrix", C::IntraMatrix),
    Call("inter_matrix", C::InterMatrix),
    Call("vtag", C::Tag<skVideo>),
    Call("newvideo", C::NewStream<skVideo>),
    Call("vlang", C::Language<skVideo>),

    // Audio.
    Call("ab", C::Bitrate),
    Call("ar", C::SampleRate),
    Call("ac", C::Channels),
    Call("an", C::Disable<skAudio>),
    Call("acodec", C::Codec<skAudio>),
    Call("atag", C::Tag<skAudio>),
    Call("newaudio", C::NewStream<skAudio>),
    Call("alang", C::Language<skAudio>),
    Call("sample_fmt", C::SampleFormat),

    // Subtitles.
    Call("sn", C::Disable<skSubtitle>),
    Call("scodec", C::Codec<skSubtitle>),
    Call("newsubtitle", C::NewStream<skSubtitle>),
    Call("slang", C::Language<skSubtitle>),
    Call("stag", C::Tag<skSubtitle>),

    // Options that only store their value.
    Field("dump", &O::dumpPackets),
    Field("hex", &O::hexDump),
    Field("re", &O::nativeRate),
    Field("loop_input", &O::loopInput),
    Field("shortest", &O::shortest),
    Field("isync", &O::inputSync),
    Field("intra", &O::intraOnly),
    Field("sameq", &O::sameQuality),
    Field("deinterlace", &O::deinterlace),
    Field("psnr", &O::psnr),
    Field("qphist", &O::qpHistogram),
    Field("force_fps", &O::forceFps),
    Field("loop_output", &O::loopOutput),
    Field("v", &O::verbosity),
    Field("vsync", &O::videoSync),
    Field("async", &O::audioSync),
    Field("vglobal", &O::videoGlobalHeader),
    Field("programid", &O::programId),
    Field("copyinkf", &O::copyInitialNonKeyFrames),
    Field("vc", &O::captureChannel),
    Field("vdt", &O::videoDiscard),
    Field("me_threshold", &O::meThreshold),
    Field("top", &O::topFieldFirst),
    Field("dc", &O::intraDcPrecision),
    Field("vol", &O::volume),
    Field("adrift_threshold", &O::audioDriftThreshold),
    Field("dts_delta_threshold", &O::dtsDeltaThreshold),
    Field("muxdelay", &O::muxDelay),
    Field("muxpreload", &O::muxPreload),
    Field("aq", &O::audioQuality),
    Field("tvstd", &O::tvStandard),
    Field("rc_override", &O::rcOverride),
    Field("passlogfile", &O::passLogFile),
    Field("vstats_file", &O::vstatsFileName),
    Field("vfilters", &O::videoFilters),
    Field("vf", &O::videoFilters),

    // Bitstream filters and presets.
    Call("absf", C::BitstreamFilter),
    Call("vbsf", C::BitstreamFilter),
    Call("sbsf", C::BitstreamFilter),
    Call("apre", C::Preset),
    Call("vpre", C::Preset),
    Call("spre", C::Preset),
    Call("fpre", C::Preset),
};

std::string RowMessage(const TOptionRow& row, const std::string& name) {
  std::string text = row.message;
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, name);
  return text;
}

const TOptionRow* FindRow(const std::string& name) {
  static const std::unordered_map<std::string_view, const TOptionRow*> kByName = [] {
    std::unordered_map<std::string_view, const TOptionRow*> byName;
    for (const TOptionRow& row : kOptionRows) byName.emplace(row.name, &row);
    return byName;
  }();
  const auto it = kByName.find(name);
  return it == kByName.end() ? nullptr : it->second;
}

}  // namespace

bool TCustomTranscodeJob::ApplyKnownOption(const std::string& name, const std::string& value) {
  const TOptionRow* row = FindRow(name);
  if (!row) return false;
  switch (row->kind) {
    case rkIgnored:
      CodecLog(this, llInfo, RowMessage(*row, name));
      break;
    case rkRemoved:
      throw EngineException(RowMessage(*row, name));
    case rkWarning:
      CodecLog(this, llWarning, RowMessage(*row, name));
      break;
    case rkFlag:
      options_.*row->flag = ParseBoolValue(value);
      break;
    case rkInt:
      options_.*row->integer = ParseIntValue(value);
      break;
    case rkFloat:
      options_.*row->real = ParseFloatValue(value);
      break;
    case rkText:
      options_.*row->text = value;
      break;
    case rkCall:
      row->call(*this, name, value);
      break;
  }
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
