#include "profiles/TaskPlanning.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <type_traits>
#include <utility>

#include "codec/CodecUtils.h"
#include "converter/OptionStrings.h"
#include "profiles/DeviceLimits.h"
#include "profiles/IniFile.h"
#include "profiles/OutputNaming.h"
#include "profiles/ProfileCatalogue.h"

namespace marten {
namespace {

std::string JoinOptionStrings(const std::string& own, const std::string& extra) {
  if (extra.empty()) return own;
  return own.empty() ? extra : own + "\n" + extra;
}

void SetCropFields(const TCropBands& crop, TOutputOptions& output) {
  output.CropTop = crop.Top;
  output.CropBottom = crop.Bottom;
  output.CropLeft = crop.Left;
  output.CropRight = crop.Right;
}

// The edits every kind of task takes, and the refusal when the file cannot take them.
TPlanRefusal ApplyEdits(const TFileEdits& edits, const TSourceValues& source, TTaskPlan& plan) {
  if (edits.Trim) {
    if (edits.Trim->StartUs > 0) plan.Input.StartTime = edits.Trim->StartUs;
    if (edits.Trim->EndUs > 0) plan.Output.Duration = edits.Trim->EndUs - edits.Trim->StartUs;
  }
  plan.Output.VideoHook = edits.FrameHook;
  if (edits.Crop) {
    const TCropBands& c = *edits.Crop;
    if (source.VideoStreamCount <= 0) return {prCropWithoutPicture, c, 0, 0};
    if (c.Top + c.Bottom >= source.Height || c.Left + c.Right >= source.Width) {
      return {prCropLeavesNothing, c, source.Width, source.Height};
    }
  }
  return {};
}

// The user's option strings go last, so that their lines win over the profile's.
void AppendOptionStrings(const TFileEdits& edits, TTaskPlan& plan) {
  plan.Input.ExtOptions = JoinOptionStrings(plan.Input.ExtOptions, edits.InputOptions);
  plan.Output.ExtOptions = JoinOptionStrings(plan.Output.ExtOptions, edits.OutputOptions);
}

// The converter applies a record's option lines before its fields, and takes codecs, presets,
// the frame size and the filters from the fields first: a line the user gives for an option that
// the profile filled a field for would be dropped. So the field makes way for the line; the
// fields that are always applied take the line's value instead.
void YieldToUserLines(const std::string& userOptions, TOutputOptions& o) {
  using TYield = std::function<void(TOutputOptions&, const std::string&)>;
  auto clearText = [](std::string TOutputOptions::*field) {
    return TYield([field](TOutputOptions& r, const std::string&) { (r.*field).clear(); });
  };
  auto clearNumber = [](int32_t TOutputOptions::*field) {
    return TYield([field](TOutputOptions& r, const std::string&) { r.*field = -1; });
  };
  auto clearFlag = [](bool TOutputOptions::*field) {
    return TYield([field](TOutputOptions& r, const std::string&) { r.*field = false; });
  };
  auto takeText = [](std::string TOutputOptions::*field) {
    return TYield([field](TOutputOptions& r, const std::string& v) { r.*field = v; });
  };
  auto takeNumber = [](int32_t TOutputOptions::*field) {
    return TYield([field](TOutputOptions& r, const std::string& v) {
      if (const auto n = ParseInteger(v)) r.*field = *n;
    });
  };
  using O = TOutputOptions;
  static const std::vector<std::pair<const char*, TYield>> kYields = {
      {"f", clearText(&O::FileFormat)},
      {"packetsize", clearNumber(&O::PacketSize)},
      {"muxrate", clearNumber(&O::MuxRate)},
      {"acodec", clearText(&O::AudioCodec)},
      {"apre", clearText(&O::AudioPreset)},
      {"an", clearFlag(&O::DisableAudio)},
      {"vol", clearNumber(&O::AudioVolume)},
      {"ac", clearNumber(&O::AudioChannels)},
      {"ar", clearNumber(&O::AudioSampleRate)},
      {"ab", clearNumber(&O::AudioBitrate)},
      {"abt", clearNumber(&O::AudioBitrateTolerance)},
      {"alang", takeText(&O::AudioLanguage)},
      {"async", takeNumber(&O::AudioSync)},
      {"atag", clearText(&O::AudioTag)},
      {"vcodec", clearText(&O::VideoCodec)},
      {"vpre", clearText(&O::VideoPreset)},
      {"vn", clearFlag(&O::DisableVideo)},
      {"r", clearText(&O::FrameRate)},
      {"s", clearText(&O::FrameSize)},
      {"aspect", clearText(&O::FrameAspectRatio)},
      {"croptop", clearNumber(&O::CropTop)},
      {"cropbottom", clearNumber(&O::CropBottom)},
      {"cropleft", clearNumber(&O::CropLeft)},
      {"cropright", clearNumber(&O::CropRight)},
      {"g", clearNumber(&O::GopSize)},
      {"b", clearNumber(&O::VideoBitrate)},
      {"vb", clearNumber(&O::VideoBitrate)},
      {"maxrate", clearNumber(&O::VideoMaxRate)},
      {"minrate", clearNumber(&O::VideoMinRate)},
      {"bt", clearNumber(&O::VideoBitrateTolerance)},
      {"bufsize", clearNumber(&O::VideoBufSize)},
      {"vsync", takeNumber(&O::VideoSync)},
      {"vtag", clearText(&O::VideoTag)},
      {"vf", clearText(&O::VideoFilters)},
      {"vfilters", clearText(&O::VideoFilters)},
      {"vlang", takeText(&O::VideoLanguage)},
      {"scodec", clearText(&O::SubtitleCodec)},
      {"spre", clearText(&O::SubtitlePreset)},
      {"sn", clearFlag(&O::DisableSubtitle)},
      {"slang", takeText(&O::SubtitleLanguage)},
      {"isync", [](O& r, const std::string& v) { r.InputSync = ParseInteger(v).value_or(0) != 0; }},
  };
  for (const TOptionLine& line : ParseOptionString(userOptions)) {
    for (const auto& [key, yield] : kYields) {
      if (line.key == key) yield(o, line.value);
    }
  }
}

template <typename T>
void Field(std::vector<std::string>& lines, const char* name, const T& value, const T& def) {
  if (value == def) return;
  if constexpr (std::is_same_v<T, std::string>) {
    std::string shown = value;
    for (size_t at; (at = shown.find('\n')) != std::string::npos;) shown.replace(at, 1, "<CRLF>");
    lines.push_back(std::string(name) + " = \"" + shown + "\"");
  } else if constexpr (std::is_same_v<T, bool>) {
    lines.push_back(std::string(name) + " = " + (value ? "true" : "false"));
  } else {
    lines.push_back(std::string(name) + " = " + std::to_string(value));
  }
}

void AppendLine(std::string& options, const std::string& line) {
  options += (options.empty() ? "" : "\n") + line;
}

// The size of the encoded picture: the letterbox's frame, the frame size, a disc's, or the
// source's own.
std::pair<int, int> OutputSize(const TOutputOptions& o, const TSourcePicture& source) {
  if (const size_t pad = o.VideoFilters.find("pad="); pad != std::string::npos) {
    const size_t colon = o.VideoFilters.find(':', pad);
    if (colon != std::string::npos) {
      const size_t end = o.VideoFilters.find_first_of(":,", colon + 1);
      const auto w = ParseInteger(o.VideoFilters.substr(pad + 4, colon - pad - 4));
      const auto h = ParseInteger(o.VideoFilters.substr(colon + 1, end - colon - 1));
      if (w && h) return {*w, *h};
    }
  }
  if (const size_t x = o.FrameSize.find('x'); x != std::string::npos) {
    const auto w = ParseInteger(o.FrameSize.substr(0, x));
    const auto h = ParseInteger(o.FrameSize.substr(x + 1));
    if (w && h) return {*w, *h};
  }
  if (o.TargetType >= 1 && o.TargetType <= 3) return {720, 576};
  return {source.Width, source.Height};
}

double OutputRate(const TOutputOptions& o, const TSourcePicture& source) {
  if (const size_t slash = o.FrameRate.find('/'); slash != std::string::npos) {
    const double num = std::atof(o.FrameRate.c_str());
    const double den = std::atof(o.FrameRate.c_str() + slash + 1);
    if (num > 0 && den > 0) return num / den;
  } else if (const double rate = std::atof(o.FrameRate.c_str()); rate > 0) {
    return rate;
  }
  return source.GuessedDen > 0 ? static_cast<double>(source.GuessedNum) / source.GuessedDen : 30;
}

// A profile's H.264 level below what its picture needs (a large source kept "as source") would
// be a false label a decoder sizes its memory by: the needed level takes its place.
void RaiseH264Level(const TSourcePicture& source, TOutputOptions& o) {
  if (o.VideoCodec != "libx264") return;
  int level = 0;
  for (const TOptionLine& line : ParseOptionString(o.ExtOptions)) {
    if (line.key == "level") level = ParseInteger(line.value).value_or(0);
  }
  if (level <= 0) return;
  const auto [width, height] = OutputSize(o, source);
  const int needed = H264LevelNeeded(width, height, OutputRate(o, source));
  if (needed > level) AppendLine(o.ExtOptions, "level=" + std::to_string(needed));
}

// What a device needs beyond the profile's own values, and what keeps the source's look:
// - "as source" takes the pictures' real rate, not a header's multiple of it, and no more than
//   the device shows;
// - a BT.709 picture made SD is converted to the SD matrix and tagged so; one that stays HD
//   keeps its BT.709 tags;
// - a target that refuses a file without sound gets silence when the source has none.
void ApplyDeviceNeeds(int code, const std::string& sourceFile, TOutputOptions& o) {
  const TDeviceLimits* limits = TDeviceLimitsTable::Delivered().ForProfile(code);
  const std::optional<TSourcePicture> source = ReadSourcePicture(sourceFile);
  if (!source) return;
  if (limits && limits->SoundRequired && !source->HasAudio && !o.DisableAudio &&
      !Trim(o.AudioCodec).empty()) {
    o.SilenceWhenSoundless = true;
  }
  if (!source->HasVideo || o.DisableVideo) return;
  // DV carries sound in every picture from the first: a sound that starts a little after the
  // picture (as in many FLV files) is padded with silence instead of failing the muxer.
  if (o.FileFormat == "dv" && o.AudioSync == 0) o.AudioSync = 1;
  // An encoder that takes the source's pixel format keeps it (Motion JPEG keeps 4:4:4): a
  // format the device does not decode becomes its first one, unless the profile chose one.
  if (limits && !limits->PixelFormats.empty() && !source->PixelFormat.empty() &&
      std::find(limits->PixelFormats.begin(), limits->PixelFormats.end(),
                source->PixelFormat) == limits->PixelFormats.end() &&
      o.ExtOptions.find("pix_fmt=") == std::string::npos) {
    AppendLine(o.ExtOptions, "pix_fmt=" + limits->PixelFormats.front());
  }
  if (o.FrameRate.empty()) {
    if (const auto rate = AsSourceFrameRate(*source, limits ? limits->MaxFrameRate : 0)) {
      o.FrameRate = Format("%d/%d", rate->first, rate->second);
    }
  }
  RaiseH264Level(*source, o);
  // The device's rate as the encoder's ceiling, with its buffer (a second's worth where it
  // states none): the average alone lets a short or jerky source's first seconds run over.
  if (limits && limits->MaxVideoBitRate > 0 && o.VideoMaxRate <= 0 && o.VideoBitrate > 0 &&
      o.VideoBitrate <= limits->MaxVideoBitRate * 1000) {
    o.VideoMaxRate = limits->MaxVideoBitRate * 1000;
    if (o.VideoBufSize <= 0) {
      o.VideoBufSize = (limits->MaxVideoBuffer > 0 ? limits->MaxVideoBuffer
                                                   : limits->MaxVideoBitRate) * 1000;
    }
  }
  if (source->ColorSpace == "bt709") {
    if (OutputSize(o, *source).second <= 576) {
      o.VideoFilters = "colormatrix=bt709:bt601" + (o.VideoFilters.empty() ? "" : "," + o.VideoFilters);
      for (const char* key : {"colorspace", "color_primaries", "color_trc"}) {
        AppendLine(o.ExtOptions, std::string(key) + "=smpte170m");
      }
    } else {
      for (const char* key : {"colorspace", "color_primaries", "color_trc"}) {
        AppendLine(o.ExtOptions, std::string(key) + "=bt709");
      }
    }
  }
}

}  // namespace

std::string ProfileFitMode(const TGlobalObject& global, int code) {
  return ProfileSettings(global, code).ReadString(FormatSection(code), "parazoom", "lbox");
}

std::string ProfileExtension(const TGlobalObject& global, int code) {
  return global.Catalogue().ReadString(FormatSection(code), "FileExt", "mp4");
}

TOutputClaim ClaimProfileOutputPath(const TGlobalObject& global, TMessageService& messages,
                                    int code, const std::string& sourceFile) {
  return ClaimOutputPath(global, messages, sourceFile, "." + ProfileExtension(global, code));
}

TTaskPlan PlanProfileTask(const TGlobalObject& global, TMessageService& messages, int code,
                          const TSourceValues& source, const TFileEdits& edits,
                          const std::string& sourceFile, const std::string& outputPath) {
  TTaskPlan plan;
  plan.Input.FileName = sourceFile;
  plan.Output.FileName = outputPath;
  TFitValues fit;
  fit.ZoomMode = ProfileFitMode(global, code);
  if (edits.Crop && edits.Crop->Any()) {
    fit.Crop = *edits.Crop;
    SetCropFields(fit.Crop, plan.Output);
  }
  plan.Refusal = ApplyEdits(edits, source, plan);
  if (plan.Refusal) return plan;
  BuildJobOptions(global, messages, fit, code, plan.Output, source, plan.Input);
  ApplyDeviceNeeds(code, sourceFile, plan.Output);
  YieldToUserLines(edits.OutputOptions, plan.Output);
  AppendOptionStrings(edits, plan);
  return plan;
}

TTaskPlan PlanRawTask(const TSourceValues& source, const TFileEdits& edits,
                      const std::string& sourceFile, const std::string& outputPath) {
  TTaskPlan plan;
  plan.Input.FileName = sourceFile;
  plan.Output.FileName = outputPath;
  if (edits.Crop && edits.Crop->Any()) SetCropFields(*edits.Crop, plan.Output);
  plan.Refusal = ApplyEdits(edits, source, plan);
  AppendOptionStrings(edits, plan);
  return plan;
}

std::vector<std::string> DescribeOptions(const TInputOptions& in, const TOutputOptions& out) {
  const TInputOptions di;
  const TOutputOptions d;
  std::vector<std::string> l;
  Field(l, "Input.FileName", in.FileName, di.FileName);
  Field(l, "Input.FileFormat", in.FileFormat, di.FileFormat);
  Field(l, "Input.StartTime", in.StartTime, di.StartTime);
  Field(l, "Input.ProgramID", in.ProgramID, di.ProgramID);
  Field(l, "Input.ExtOptions", in.ExtOptions, di.ExtOptions);
  Field(l, "Output.FileName", out.FileName, d.FileName);
  Field(l, "Output.FileFormat", out.FileFormat, d.FileFormat);
  Field(l, "Output.PacketSize", out.PacketSize, d.PacketSize);
  Field(l, "Output.MuxRate", out.MuxRate, d.MuxRate);
  Field(l, "Output.MuxDelay", out.MuxDelay, d.MuxDelay);
  Field(l, "Output.MuxPreload", out.MuxPreload, d.MuxPreload);
  Field(l, "Output.AudioCodec", out.AudioCodec, d.AudioCodec);
  Field(l, "Output.AudioPreset", out.AudioPreset, d.AudioPreset);
  Field(l, "Output.DisableAudio", out.DisableAudio, d.DisableAudio);
  Field(l, "Output.AudioVolume", out.AudioVolume, d.AudioVolume);
  Field(l, "Output.AudioChannels", out.AudioChannels, d.AudioChannels);
  Field(l, "Output.AudioSampleRate", out.AudioSampleRate, d.AudioSampleRate);
  Field(l, "Output.AudioBitrate", out.AudioBitrate, d.AudioBitrate);
  Field(l, "Output.AudioBitrateTolerance", out.AudioBitrateTolerance, d.AudioBitrateTolerance);
  Field(l, "Output.AudioLanguage", out.AudioLanguage, d.AudioLanguage);
  Field(l, "Output.AudioSync", out.AudioSync, d.AudioSync);
  Field(l, "Output.AudioTag", out.AudioTag, d.AudioTag);
  Field(l, "Output.SilenceWhenSoundless", out.SilenceWhenSoundless, d.SilenceWhenSoundless);
  Field(l, "Output.VideoCodec", out.VideoCodec, d.VideoCodec);
  Field(l, "Output.VideoPreset", out.VideoPreset, d.VideoPreset);
  Field(l, "Output.DisableVideo", out.DisableVideo, d.DisableVideo);
  Field(l, "Output.FrameRate", out.FrameRate, d.FrameRate);
  Field(l, "Output.FrameSize", out.FrameSize, d.FrameSize);
  Field(l, "Output.FrameAspectRatio", out.FrameAspectRatio, d.FrameAspectRatio);
  Field(l, "Output.CropTop", out.CropTop, d.CropTop);
  Field(l, "Output.CropBottom", out.CropBottom, d.CropBottom);
  Field(l, "Output.CropLeft", out.CropLeft, d.CropLeft);
  Field(l, "Output.CropRight", out.CropRight, d.CropRight);
  Field(l, "Output.GopSize", out.GopSize, d.GopSize);
  Field(l, "Output.VideoBitrate", out.VideoBitrate, d.VideoBitrate);
  Field(l, "Output.VideoMaxRate", out.VideoMaxRate, d.VideoMaxRate);
  Field(l, "Output.VideoMinRate", out.VideoMinRate, d.VideoMinRate);
  Field(l, "Output.VideoBitrateTolerance", out.VideoBitrateTolerance, d.VideoBitrateTolerance);
  Field(l, "Output.VideoBufSize", out.VideoBufSize, d.VideoBufSize);
  Field(l, "Output.VideoSync", out.VideoSync, d.VideoSync);
  Field(l, "Output.VideoTag", out.VideoTag, d.VideoTag);
  Field(l, "Output.VideoFilters", out.VideoFilters, d.VideoFilters);
  Field(l, "Output.VideoLanguage", out.VideoLanguage, d.VideoLanguage);
  Field(l, "Output.SubtitleCodec", out.SubtitleCodec, d.SubtitleCodec);
  Field(l, "Output.SubtitlePreset", out.SubtitlePreset, d.SubtitlePreset);
  Field(l, "Output.DisableSubtitle", out.DisableSubtitle, d.DisableSubtitle);
  Field(l, "Output.SubtitleLanguage", out.SubtitleLanguage, d.SubtitleLanguage);
  Field(l, "Output.InputSync", out.InputSync, d.InputSync);
  Field(l, "Output.CopyTimestamps", out.CopyTimestamps, d.CopyTimestamps);
  Field(l, "Output.StartTime", out.StartTime, d.StartTime);
  Field(l, "Output.Duration", out.Duration, d.Duration);
  Field(l, "Output.TargetType", out.TargetType, d.TargetType);
  Field(l, "Output.TargetNorm", out.TargetNorm, d.TargetNorm);
  Field(l, "Output.TargetNormFallback", out.TargetNormFallback, d.TargetNormFallback);
  Field(l, "Output.VideoHook", out.VideoHook, d.VideoHook);
  Field(l, "Output.Join", out.Join, d.Join);
  Field(l, "Output.ExtOptions", out.ExtOptions, d.ExtOptions);
  return l;
}

}  // namespace marten
