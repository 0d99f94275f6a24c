/*
 * Turns the option records and their option strings into engine options on a job.
 * ApplyInputOptions applies the input's option string, codec keys included, and then its own
 * fields. ApplyOutputOptions builds the defaults list and applies, in order: the disc target, the
 * codec and preset defaults, the option string without codec, preset, filter and new-stream keys,
 * the record's fields, then frame size and filters. AddNewStreams runs once the output is open and
 * takes per-stream values from that same defaults list, so the list returned by ApplyOutputOptions
 * must be handed to it.
 */
#include "converter/OptionApplication.h"

#include <ctime>
#include <set>

#include "codec/CodecUtils.h"
#include "probe/LocalStandardTime.h"

namespace marten {
namespace {

// Engine boolean options take "1" or "0", as "isync" does.
const char* BoolText(bool value) {
  return value ? "1" : "0";
}

// Zero and negative values are skipped, so the record's -1 defaults never reach the engine.
void SetIfPositive(TCustomTranscodeJob& job, const char* name, int32_t value) {
  if (value > 0) job.SetOption(name, std::to_string(value));
}

void SetIfNotEmpty(TCustomTranscodeJob& job, const char* name, const std::string& value) {
  if (!value.empty()) job.SetOption(name, value);
}

// Any type other than 1 to 3 gives null, and ApplyOutputOptions then applies no disc target.
const char* TargetName(int32_t type) {
  switch (type) {
    case 1:
      return "vcd";
    case 2:
      return "svcd";
    case 3:
      return "dvd";
    default:
      return nullptr;
  }
}

// Norm 0 and any unknown value both give "auto"; for example, 3 gives "auto".
const char* NormName(int32_t norm) {
  switch (norm) {
    case 1:
      return "pal";
    case 2:
      return "ntsc";
    default:
      return "auto";
  }
}

void ApplyMetadata(TCustomTranscodeJob& job, const TStreamInfo& info, int offsetSeconds) {
  // A time stamp is set only when RecordingTimeStamp yields one: TimeStamp -1 sets none, and 0
  // stamps the current time.
  if (const auto stamp = RecordingTimeStamp(info.TimeStamp, time(nullptr), offsetSeconds)) {
    job.SetOption("timestamp", TimeStampOptionText(*stamp));
  }
  // The keys the muxers write (MP4's ©day and ©ART, ID3's TDRC and TPE1, Matroska's DATE and
  // ARTIST); "year" and "author" reach none of them.
  if (info.Year > 0) job.AddMetadata("date", std::to_string(info.Year));
  if (info.Track > 0) job.AddMetadata("track", std::to_string(info.Track));
  // The pairs point at the record's strings instead of copying them, and empty strings are skipped
  // below.
  const std::pair<const char*, const std::string*> texts[] = {
      {"title", &info.Title},     {"artist", &info.Author}, {"copyright", &info.Copyright},
      {"comment", &info.Comment}, {"album", &info.Album},   {"genre", &info.Genre},
  };
  for (const auto& [key, value] : texts) {
    if (!value->empty()) job.AddMetadata(key, *value);
  }
}

// The record's own fields in table order, codecs, presets, frame size and filters excepted.
void ApplyOutputFields(TCustomTranscodeJob& job, const TOutputOptions& o, int offsetSeconds) {
  SetIfNotEmpty(job, "f", o.FileFormat);
  SetIfPositive(job, "packetsize", o.PacketSize);
  SetIfPositive(job, "muxrate", o.MuxRate);
  job.SetMuxDelay(o.MuxDelay);      // ignored unless > 0
  job.SetMuxPreload(o.MuxPreload);  // ignored unless > 0

  if (o.DisableAudio) job.SetOption("an", "1");
  if (o.AudioVolume >= 0) job.SetOption("vol", std::to_string(o.AudioVolume));
  SetIfPositive(job, "ac", o.AudioChannels);
  SetIfPositive(job, "ar", o.AudioSampleRate);
  SetIfPositive(job, "ab", o.AudioBitrate);
  SetIfPositive(job, "abt", o.AudioBitrateTolerance);
  // "alang" is set even when empty, unlike "atag", because the record applies it always.
  job.SetOption("alang", o.AudioLanguage);
  job.SetOption("async", std::to_string(o.AudioSync));
  SetIfNotEmpty(job, "atag", o.AudioTag);

  if (o.DisableVideo) job.SetOption("vn", "1");
  SetIfNotEmpty(job, "r", o.FrameRate);
  SetIfNotEmpty(job, "aspect", o.FrameAspectRatio);
  SetIfPositive(job, "croptop", o.CropTop);
  SetIfPositive(job, "cropbottom", o.CropBottom);
  SetIfPositive(job, "cropleft", o.CropLeft);
  SetIfPositive(job, "cropright", o.CropRight);
  SetIfPositive(job, "g", o.GopSize);
  SetIfPositive(job, "vb", o.VideoBitrate);
  SetIfPositive(job, "maxrate", o.VideoMaxRate);
  SetIfPositive(job, "minrate", o.VideoMinRate);
  SetIfPositive(job, "bt", o.VideoBitrateTolerance);
  SetIfPositive(job, "bufsize", o.VideoBufSize);
  // "vsync" is always written; its default of -1 goes to the engine as "-1".
  job.SetOption("vsync", std::to_string(o.VideoSync));
  SetIfNotEmpty(job, "vtag", o.VideoTag);
  job.SetOption("vlang", o.VideoLanguage);

  if (o.DisableSubtitle) job.SetOption("sn", "1");
  job.SetOption("slang", o.SubtitleLanguage);

  job.SetOption("isync", BoolText(o.InputSync));
  if (o.CopyTimestamps) job.SetOption("copyts", "1");
  job.SetStartTime(o.StartTime);     // kNoTimestamp leaves it alone
  job.SetRecordingTime(o.Duration);  // also the task's total for progress
  ApplyMetadata(job, o.Metadata, offsetSeconds);
}

}  // namespace

void ApplyOptionString(TCustomTranscodeJob& job, const std::string& text, bool codecKeys) {
  // These keys never go through SetOption here: new-stream lines are handled by AddNewStreams,
  // presets by LoadPreset, and the frame size and filters come through the defaults list.
  static const std::set<std::string> kSkipped = {"newvideo", "newaudio", "newsubtitle", "apre",
                                                 "vpre",     "spre",     "vfilters",    "vf"};
  static const std::set<std::string> kCodecKeys = {"acodec", "vcodec", "scodec", "s"};
  for (const TOptionLine& line : ParseOptionString(text)) {
    if (kSkipped.count(line.key)) continue;
    // The output path passes false and takes its codecs from the defaults list instead.
    if (kCodecKeys.count(line.key) && !codecKeys) continue;
    job.SetOption(line.key, line.value);
  }
}

void ApplyInputOptions(TCustomTranscodeJob& job, const TInputOptions& options) {
  ApplyOptionString(job, options.ExtOptions, true);
  SetIfNotEmpty(job, "f", options.FileFormat);
  job.SetStartTime(options.StartTime);
  job.SetProgramId(options.ProgramID);
}

TDefaultsList ApplyOutputOptions(TCustomTranscodeJob& job, const TOutputOptions& options,
                                 int offsetSeconds) {
  // The list is returned so that AddNewStreams can take per-stream values from it after the file
  // is open.
  TDefaultsList defaults(options);
  if (const char* target = TargetName(options.TargetType)) {
    job.ApplyTarget(target, NormName(options.TargetNorm),
                    options.TargetNormFallback == 1 ? "pal" : "ntsc");
  }
  SetIfNotEmpty(job, "acodec", defaults.Value("def_acodec"));
  SetIfNotEmpty(job, "vcodec", defaults.Value("def_vcodec"));
  SetIfNotEmpty(job, "scodec", defaults.Value("def_scodec"));
  // A preset is loaded only for a non-empty default name; for example, def_vpre "fast" leads to
  // LoadPreset("vpre", "fast").
  for (const char* preset : {"apre", "vpre", "spre"}) {
    const std::string name = defaults.Value(std::string("def_") + preset);
    if (!name.empty()) job.LoadPreset(preset, name);
  }
  ApplyOptionString(job, options.ExtOptions, false);
  ApplyOutputFields(job, options, offsetSeconds);
  // Frame size and filter chain come last, after the record's own fields.
  SetIfNotEmpty(job, "s", defaults.Value("def_s"));
  SetIfNotEmpty(job, "vf", defaults.Value("def_vf"));
  return defaults;
}

void AddNewStreams(TCustomTranscodeJob& job, const TOutputOptions& options,
                   TDefaultsList& defaults) {
  static const struct {
    const char* key;
    std::vector<std::string> perStream;
  } kKinds[] = {{"newaudio", {"acodec", "apre"}},
                {"newvideo", {"vcodec", "vpre", "s", "vf"}},
                {"newsubtitle", {"scodec", "spre"}}};
  for (const TOptionLine& line : ParseOptionString(options.ExtOptions)) {
    for (const auto& kind : kKinds) {
      if (line.key != kind.key) continue;
      for (const std::string& name : kind.perStream) {
        std::string value;
        // A value that Take yields for this stream comes first; otherwise the "def_" value is
        // used, so a stream with nothing to take gets the output's default.
        if (!defaults.Take(name, value)) value = defaults.Value("def_" + name);
        // An empty frame size would be refused as "Incorrect frame size": the new stream keeps
        // the size the output already has.
        if (name == "s" && value.empty()) continue;
        job.SetOption(name, value);
      }
      // The new-stream line follows its per-stream options, so the stream is added with them
      // already set.
      job.SetOption(line.key, line.value);
    }
  }
}

// For example, -1 gives no stamp, 0 gives nowSeconds, and 1.5 is converted with the offset.
std::optional<int64_t> RecordingTimeStamp(double dateTime, int64_t nowSeconds, int offsetSeconds) {
  if (dateTime < 0) return std::nullopt;
  if (dateTime == 0) return nowSeconds;
  return DateTimeToUnixSeconds(dateTime, offsetSeconds);
}

std::string TimeStampOptionText(int64_t unixSeconds) {
  const time_t t = static_cast<time_t>(unixSeconds);
  tm parts{};
  // gmtime_r splits the time in UTC, matching the "Z" suffix; for example, 0 gives
  // "1970-01-01T00:00:00Z".
  gmtime_r(&t, &parts);
  return Format("%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
}

}  // namespace marten
