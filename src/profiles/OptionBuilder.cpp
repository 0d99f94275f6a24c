#include "profiles/OptionBuilder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <optional>

#include "codec/CodecLogger.h"
#include "codec/CodecUtils.h"
#include "codec/FFmpeg.h"
#include "profiles/ProfileCatalogue.h"
#include "profiles/TextValues.h"

extern "C" {
#include <libavutil/display.h>
}

namespace marten {

namespace {

bool OneOf(const std::string& word, std::initializer_list<const char*> words) {
  return std::any_of(words.begin(), words.end(), [&](const char* w) { return word == w; });
}

std::string SizeText(int w, int h, const char* separator) {
  return std::to_string(w) + separator + std::to_string(h);
}

// value * factor, truncated, as a 32-bit field value; nothing when it does not fit.
std::optional<int32_t> Scaled(double value, int factor) {
  const double scaled = std::trunc(value * factor);
  if (scaled > INT32_MAX || scaled < INT32_MIN) return std::nullopt;
  return static_cast<int32_t>(scaled);
}

void LogBadValue(const std::string& file, const std::string& section, const char* key,
                 const std::string& value) {
  CodecLogFmt(nullptr, llWarning, "%s [%s] %s: \"%s\" is not a valid value and is ignored",
              file.c_str(), section.c_str(), key, value.c_str());
}

// The clockwise turn that shows a stream upright, from its display matrix (0 without one).
int UprightRotation(const AVStream* st) {
  size_t size = 0;
  const uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (!matrix || size < 9 * sizeof(int32_t)) return 0;
  const double counterClockwise = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
  if (std::isnan(counterClockwise)) return 0;
  const int turn = static_cast<int>(std::lround(-counterClockwise / 90.0)) * 90;
  return ((turn % 360) + 360) % 360;
}

// One call's view of the two files: the catalogue, and the settings section (from the
// delivered defaults when the user's file has none for this profile).
struct TProfileSources {
  TIniFile Catalogue;
  TIniFile Settings;
  std::string Section;

  std::string CatalogueValue(const char* key, const char* def) const {
    return Catalogue.ReadString(Section, key, def);
  }
  std::string Setting(const char* key, const char* def) const {
    return Settings.ReadString(Section, key, def);
  }
};

TProfileSources OpenSources(const TGlobalObject& global, int code) {
  const bool delivered = UsesDeliveredSettings(global, code);
  if (delivered) {
    CodecLogFmt(nullptr, llInfo, "Settings of profile %d taken from the delivered defaults", code);
  }
  return TProfileSources{global.Catalogue(),
                         delivered ? global.DeliveredSettings() : global.Settings(),
                         FormatSection(code)};
}

// The rule every rate follows: the user's value when it is one (applied when above 0); else,
// for "as source" and unreadable values, the source's own value when the catalogue list's
// range holds it; else the catalogue's default value.
struct TRateRule {
  const char* Key;  // same name in the settings and in the catalogue
  const char* SettingsDefault;
  const char* CatalogueDefault;
  const char* RangeKind;  // for SourceValueInRange
  bool Fractional;        // a decimal number is allowed, not only a whole one
  int Factor;             // kbit/s to bit/s, or 1
};

std::optional<double> ReadRate(const std::string& text, bool fractional) {
  if (fractional) return ParseNumber(text);
  const auto value = ParseInteger(text);
  return value ? std::optional<double>(*value) : std::nullopt;
}

// The value to set, or nothing.
std::optional<int32_t> ResolveRate(const TProfileSources& s, const TRateRule& rule,
                                   int32_t sourceValue) {
  auto scaled = [&](double value) -> std::optional<int32_t> {
    const auto v = Scaled(value, rule.Factor);
    return v && *v > 0 ? v : std::nullopt;
  };
  const std::string text = s.Setting(rule.Key, rule.SettingsDefault);
  if (const auto value = ReadRate(text, rule.Fractional); text != kAsSource && value) {
    return scaled(*value);
  }
  if (SourceValueInRange(s.Catalogue, rule.RangeKind, sourceValue, s.Section)) {
    return sourceValue;
  }
  const std::string fallback = s.CatalogueValue(rule.Key, rule.CatalogueDefault);
  if (LowerCase(fallback) == kAsSource || Trim(fallback).empty()) return std::nullopt;
  const auto value = ReadRate(fallback, rule.Fractional);
  if (!value) {
    LogBadValue(s.Catalogue.FileName(), s.Section, rule.Key, fallback);
    return std::nullopt;
  }
  return scaled(*value);
}

void ApplyAudioRates(const TProfileSources& s, const TSourceValues& source,
                     TOutputOptions& output) {
  static const TRateRule kSampleRate{"paraSampleRate",  "44100", "44100",
                                     "audiosamplerate", false,   1};
  static const TRateRule kBitRate{"paraAudioBitRate", "128", "128", "audiobitrate", true, 1000};
  if (auto rate = ResolveRate(s, kSampleRate, source.AudioSampleRate)) {
    output.AudioSampleRate = *rate;
  }
  if (auto rate = ResolveRate(s, kBitRate, source.AudioBitRate)) output.AudioBitrate = *rate;
}

void ApplyVolume(const TProfileSources& s, TOutputOptions& output) {
  // An absent key leaves the sound as it is (the engine's scale of 3 would all but silence it).
  const std::string text = s.Setting("paraVolume", "256");
  if (text == "256") return;
  if (const auto volume = ParseInteger(text)) {
    output.AudioVolume = *volume;
  } else {
    LogBadValue(s.Settings.FileName(), s.Section, "paraVolume", text);
  }
}

void ApplyVideoBitRate(const TProfileSources& s, const TSourceValues& source,
                       TOutputOptions& output) {
  static const TRateRule kBitRate{"paraVideoBitRate", "512", "256", "videobitrate", false, 1000};
  if (auto rate = ResolveRate(s, kBitRate, source.VideoBitRate)) output.VideoBitrate = *rate;
}

// The profile's own H.264 limits: level, maximum rate (kbit/s) and buffer size (kbit). They come
// after the preset's, so the device's limits win over the generic ones the preset carries.
void ApplyH264Limits(const TProfileSources& s, TOutputOptions& output) {
  const auto positive = [&](const char* key) -> std::optional<int32_t> {
    const auto n = ParseInteger(s.Setting(key, ""));
    if (n && *n > 0 && *n <= INT32_MAX / 1000) return static_cast<int32_t>(*n);
    return std::nullopt;
  };
  if (const auto level = positive("paraLevel")) {
    output.ExtOptions +=
        (output.ExtOptions.empty() ? "level=" : "\nlevel=") + std::to_string(*level);
  }
  if (const auto rate = positive("paraMaxBitrate")) output.VideoMaxRate = *rate * 1000;
  if (const auto size = positive("paraBufferSize")) output.VideoBufSize = *size * 1000;
  // Entropy coder 0 (CAVLC) is for players that decode only Baseline: without B-frames,
  // weighted prediction and 8x8 transforms too the stream is Constrained Baseline. Older
  // settings files lack the key; the catalogue's value stands in.
  const std::string coder = s.Setting("paraCoder", s.CatalogueValue("paraCoder", "").c_str());
  if (Trim(coder) == "0") {
    for (const char* line : {"coder=0", "bf=0", "flags2=-wpred-dct8x8", "wpredp=0"}) {
      output.ExtOptions += (output.ExtOptions.empty() ? "" : "\n") + std::string(line);
    }
  }
}

// Sets the disc target of the catalogue's format word; its type, or 0 when the word names no disc.
int ApplyDiscTarget(const std::string& format, const TProfileSources& s, TOutputOptions& output) {
  struct TDisc {
    const char* Word;
    int Type, Norm;
    const char* WideSize;  // the size that makes a DVD 16:9
  };
  static const TDisc discs[] = {
      {"ntsc-dvd", 3, 2, "720x480"}, {"pal-dvd", 3, 1, "720x576"}, {"ntsc-vcd", 1, 2, nullptr},
      {"pal-vcd", 1, 1, nullptr},    {"ntsc-svcd", 2, 2, nullptr}, {"pal-svcd", 2, 1, nullptr},
  };
  for (const auto& disc : discs) {
    if (format != disc.Word) continue;
    output.TargetType = disc.Type;
    output.TargetNorm = disc.Norm;
    const bool wide = disc.WideSize && s.Setting("paraVideoSize", "null") == disc.WideSize;
    output.FrameAspectRatio = wide ? "16:9" : "4:3";
    return disc.Type;
  }
  return 0;
}

void BuildAudioOnly(const TProfileSources& s, const std::string& format,
                    const TSourceValues& source, TOutputOptions& output, TInputOptions& input) {
  output.AudioCodec = s.Setting("paraAudioEncoder", "libfaac");
  if (OneOf(format,
            {"amr", "ac3", "asf", "aiff", "au", "voc", "flac", "flv", "avi", "matroska", "mmf"})) {
    output.FileFormat = format;
  }
  const std::string channels = s.Setting("paraChannel", "2");
  if (const auto n = ParseInteger(channels); channels != kAsSource && n && *n > 0) {
    output.AudioChannels = *n;
  }
  ApplyAudioRates(s, source, output);
  ApplyVolume(s, output);
  input.ExtOptions = "vn=1";
  output.DisableVideo = true;
  output.DisableSubtitle = true;
}

void SetVideoCodec(const std::string& encoder, const std::string& format, bool discTarget,
                   TOutputOptions& output) {
  if (OneOf(encoder,
            {"mpeg4",   "libxvid", "mpeg1video", "mpeg2video", "msmpeg4", "msmpeg4v1", "msmpeg4v2",
             "huffyuv", "dvvideo", "rawvideo",   "h263p",      "h263",    "rv10",      "rv20",
             "ljpeg",   "mjpeg",   "svq1",       "zlib",       "wmv1",    "wmv2"})) {
    output.VideoCodec = encoder;
    // MPEG-2 gets the DVD rate control, unless a VCD or SVCD target was chosen already.
    if (encoder == "mpeg2video" && !discTarget) output.TargetType = 3;
  } else if (encoder == "libx264") {
    output.VideoCodec = encoder;
    if (format == "psp") {
      output.VideoPreset = "libx264-psp";
    } else if (format == "ipod") {
      output.VideoPreset = "libx264-ipod";
    } else if (format == "ps3") {
      output.VideoPreset = "libx264-ps3";
    } else {
      output.VideoPreset = "libx264-mp4";
    }
  }
}

std::string AspectText(const TPictureFit& fit) {
  // Square pixels keep the frame size's own terms, as the letterbox always wrote them.
  if (fit.OutputSampleAspect == TRatio{}) return SizeText(fit.FrameWidth, fit.FrameHeight, ":");
  const TRatio aspect = fit.FrameAspect();
  return std::to_string(aspect.Num) + ":" + std::to_string(aspect.Den);
}

TFitSource FitSourceOf(const TFitValues& fit, const TSourceValues& source) {
  TFitSource picture;
  picture.Width = source.Width;
  picture.Height = source.Height;
  picture.SampleAspect = Ratio(source.SampleAspectNum, source.SampleAspectDen);
  picture.Rotation = source.Rotation;
  picture.Crop = {std::max(fit.Crop.Top, 0), std::max(fit.Crop.Bottom, 0),
                  std::max(fit.Crop.Left, 0), std::max(fit.Crop.Right, 0)};
  return picture;
}

// The frame size, aspect and crop of the fit; its filter text, empty for none.
std::string ApplyFit(TFitMode mode, const TFitSource& picture, const TFitTarget& frame,
                     TOutputOptions& output) {
  const TPictureFit fit = FitPicture(mode, picture, frame);
  output.CropTop = fit.Crop.Top;
  output.CropBottom = fit.Crop.Bottom;
  output.CropLeft = fit.Crop.Left;
  output.CropRight = fit.Crop.Right;
  output.FrameSize = SizeText(fit.FrameWidth, fit.FrameHeight, "x");
  output.FrameAspectRatio = AspectText(fit);
  return fit.Filters;
}

void BuildVideo(const TProfileSources& s, TMessageService& messages, const TFitValues& fit,
                const std::string& encoder, const std::string& format, int discType,
                const TSourceValues& source, TOutputOptions& output) {
  SetVideoCodec(encoder, format, discType != 0, output);
  std::string filters;
  if (source.VideoStreamCount <= 0) {
    output.DisableVideo = true;
  } else {
    ApplyVideoBitRate(s, source, output);
    if (output.VideoCodec == "libx264") ApplyH264Limits(s, output);
    const std::string rate = s.Setting("paraFrameRate", "29.97");
    if (const auto fps = ParseNumber(rate); rate != kAsSource && fps && *fps > 0) {
      output.FrameRate = rate;
    }
    if (OneOf(format, {"ipod", "3gp", "3g2", "avi", "psp", "mov", "vcd", "flv", "mpegts", "vob",
                       "asf", "dv"})) {
      output.FileFormat = s.CatalogueValue("Format", "null");
    }
    const TFitMode mode = FitModeOfText(fit.ZoomMode);
    const TFitSource picture = FitSourceOf(fit, source);
    // "As source" is the picture as a viewer sees it: cropped and upright, at a size the encoders
    // take. Their 4:2:0 pictures have even sides: an odd side loses its last line, and the pixel
    // shape keeps the picture's shape.
    const TFrameSize own{std::max(2, Even(UprightWidth(picture))),
                         std::max(2, Even(UprightHeight(picture)))};
    std::string size = s.Setting("paraVideoSize", "null");
    TFrameSize target;
    const auto x = size.find('x');
    const bool shaped = size != kAsSource && x != std::string::npos && x > 0 && x + 1 < size.size();
    if (shaped) {
      target.Width = ParseInteger(size.substr(0, x)).value_or(own.Width);
      target.Height = ParseInteger(size.substr(x + 1)).value_or(own.Height);
    } else if (size != kAsSource) {
      if (messages.Question("Warning", "Error output Video Size.Use the default size 320x240?")) {
        target = {320, 240};
      } else {
        size = kAsSource;
      }
    }
    bool asSource = size == kAsSource;
    if (asSource) target = own;
    if (LowerCase(output.VideoCodec) == "h263") {
      const TFrameSize snapped = SnapH263Size(target);
      asSource &= snapped.Width == target.Width && snapped.Height == target.Height;
      target = snapped;
    }
    for (int32_t* crop :
         {&output.CropTop, &output.CropBottom, &output.CropLeft, &output.CropRight}) {
      if (*crop == -1) *crop = 0;
    }
    // Without a fit mode the engine keeps the source's size; a turned picture still stands
    // upright, at its own size.
    if (mode != fmNone || picture.Rotation != 0) {
      TFitTarget frame{target.Width, target.Height, asSource, {}};
      if (mode == fmNone) frame = {own.Width, own.Height, true, {}};
      const std::string effective =
          output.VideoCodec.empty() ? LowerCase(encoder) : output.VideoCodec;
      frame.DisplayAspects = OutputDisplayAspects(effective, discType, frame.Width, frame.Height);
      filters = ApplyFit(mode, picture, frame, output);
    }
    // 525-line DV exists only as 4:1:1; the usual 4:2:0 sources would find no DV profile.
    if (output.VideoCodec == "dvvideo" && target.Height == 480) {
      output.ExtOptions += output.ExtOptions.empty() ? "pix_fmt=yuv411p" : "\npix_fmt=yuv411p";
    }
  }
  if (!filters.empty()) {
    output.VideoFilters =
        output.VideoFilters.empty() ? filters : output.VideoFilters + "," + filters;
  }

  std::string audio = s.Setting("paraAudioEncoder", "");
  if (audio == "libamr_nb") audio = "libopencore_amrnb";
  output.AudioCodec = audio;
  if (Trim(audio).empty()) output.DisableAudio = true;
  const std::string channels = s.Setting("paraChannel", "2");
  if (const auto n = ParseInteger(channels); channels != kAsSource && n) output.AudioChannels = *n;
  ApplyVolume(s, output);
  ApplyAudioRates(s, source, output);
}

}  // namespace

bool UsesDeliveredSettings(const TGlobalObject& global, int code) {
  const std::string section = FormatSection(code);
  return !global.DeliveredSettingsFile().empty() && !global.Settings().SectionExists(section) &&
         global.DeliveredSettings().SectionExists(section);
}

TIniFile ProfileSettings(const TGlobalObject& global, int code) {
  return UsesDeliveredSettings(global, code) ? global.DeliveredSettings() : global.Settings();
}

TSourceValues SourceValuesFromProbe(TCustomMediaProbe& probe) {
  TSourceValues values;
  // A cover picture (a sound file's attached picture) is no moving picture: a source whose only
  // picture is one has none to convert, and its output gets none (a container that can hold a
  // cover gets it as one).
  int index = -1;
  int moving = 0;
  for (int i = 0; i < probe.StreamCount(); ++i) {
    if (!probe.IsVideoStream(i)) continue;
    TVideoStreamInfo info;
    probe.GetVideoStreamInfo(i, info);
    if (info.AttachedPicture) continue;
    if (index < 0) index = i;
    ++moving;
  }
  values.VideoStreamCount = moving;
  TAudioStreamInfo audio;
  if (probe.AudioStreamCount() > 0) probe.GetAudioStreamInfo(probe.FirstAudioStreamIndex(), audio);
  TVideoStreamInfo video;
  if (index >= 0) probe.GetVideoStreamInfo(index, video);
  values.AudioSampleRate = audio.SampleRate;
  values.AudioBitRate = audio.BitRate;
  values.VideoBitRate = video.BitRate;
  values.Width = video.Width;
  values.Height = video.Height;
  const AVFormatContext* ic = probe.FormatContext();
  if (ic && index >= 0 && index < static_cast<int>(ic->nb_streams)) {
    AVStream* st = ic->streams[index];
    const AVRational sar =
        av_guess_sample_aspect_ratio(const_cast<AVFormatContext*>(ic), st, nullptr);
    if (sar.num > 0 && sar.den > 0) {
      AVRational reduced{1, 1};
      av_reduce(&reduced.num, &reduced.den, sar.num, sar.den, 65535);
      values.SampleAspectNum = reduced.num;
      values.SampleAspectDen = reduced.den;
    }
    values.Rotation = UprightRotation(st);
  }
  return values;
}

bool ChoiceListRangeContains(const std::string& list, double value) {
  const auto p = list.find(',');
  const auto q = list.rfind(',');
  if (p == std::string::npos || p == 0) return false;
  std::string lower = list.substr(0, p);
  if (LowerCase(lower) == kAsSource && p + 1 < list.size()) {
    const auto next = list.find(',', p + 1);
    lower = list.substr(p + 1, next == std::string::npos ? std::string::npos : next - p - 1);
  }
  const std::string upper = p < q ? list.substr(q + 1) : lower;
  const auto lo = ParseNumber(lower);
  const auto hi = ParseNumber(upper);
  if (!lo || !hi) return false;
  return *lo <= value && value <= *hi;
}

bool SourceValueInRange(const TIniFile& catalogue, const std::string& kind, double value,
                        const std::string& section) {
  const char* key = nullptr;
  if (kind == "audiosamplerate") {
    key = "SampleRate";
  } else if (kind == "audiobitrate") {
    key = "AudioBitRate";
    value /= 1000.0;
  } else if (kind == "videobitrate") {
    key = "VideoBitRate";
    value /= 1000.0;
  } else {
    return false;
  }
  return ChoiceListRangeContains(catalogue.ReadString(section, key, "null"), value);
}

TFrameSize SnapH263Size(TFrameSize size) {
  static constexpr TFrameSize kSizes[] = {{128, 96}, {176, 144}, {352, 288}, {704, 576}};
  for (const TFrameSize& allowed : kSizes) {
    if (size.Width == allowed.Width && size.Height == allowed.Height) return size;
  }
  for (const TFrameSize& allowed : kSizes) {
    if (size.Width <= allowed.Width) return allowed;
  }
  return kSizes[3];
}

std::vector<TRatio> OutputDisplayAspects(const std::string& encoder, int discType, int width,
                                         int height) {
  const TRatio fourThirds{4, 3};
  const TRatio wide{16, 9};
  const TRatio square = Ratio(width, height);
  if (discType == 1) return {fourThirds};
  // DVD takes 16:9 only at full width.
  if (discType == 3 && width != 720 && width != 704) return {fourThirds};
  if (discType != 0 || encoder == "dvvideo") return {fourThirds, wide};
  // MPEG-2 codes the display aspect, not the pixels: square pixels or one of three shapes.
  if (encoder == "mpeg2video") return {square, fourThirds, wide, {221, 100}};
  // MPEG-1 codes the pixel shape from a table: square, and the 625- and 525-line shapes.
  if (encoder == "mpeg1video") {
    std::vector<TRatio> aspects;
    for (const TRatio sar :
         {TRatio{1, 1}, TRatio{12, 11}, TRatio{10, 11}, TRatio{64, 45}, TRatio{32, 27}}) {
      aspects.push_back(square * sar);
    }
    return aspects;
  }
  // Flash video stores no pixel shape at all.
  if (encoder == "flv" || encoder == "flv1") return {square};
  return {};
}

void BuildJobOptions(const TGlobalObject& global, TMessageService& messages, const TFitValues& fit,
                     int code, TOutputOptions& output, const TSourceValues& source,
                     TInputOptions& input) {
  const TProfileSources s = OpenSources(global, code);
  const std::string format = LowerCase(s.CatalogueValue("Format", "null"));
  const int discType = ApplyDiscTarget(format, s, output);
  const std::string encoder = s.Setting("paraVideoEncoder", "");
  if (Trim(encoder).empty()) {
    BuildAudioOnly(s, format, source, output, input);
  } else {
    BuildVideo(s, messages, fit, encoder, format, discType, source, output);
  }
}

}  // namespace marten
