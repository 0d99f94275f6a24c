/*
 * Keeps job-wide codec, container and scaler option defaults in parameter-only library contexts,
 * one codec context per media type, and passes the named options on to the real contexts a job
 * opens. Set sends a name and value through the legacy translator or SetGlobal's lookup over the
 * codec sets, the container set, the scaler set and a/v/s-prefixed names. Names found only in
 * codec or muxer private classes are queued as TPrivateOption lists instead. Only accepted global
 * names enter names_, and the copy and apply methods transfer just those, so untouched options
 * keep each target's own defaults. Every method except the constructor dereferences the sets it
 * built.
 */
#include "engine/OptionStore.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "codec/CodecLogger.h"
#include "codec/CodecUtils.h"
#include "engine/EngineException.h"

namespace marten {
namespace {

constexpr AVMediaType kSetOrder[] = {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_DATA,
                                     AVMEDIA_TYPE_SUBTITLE, AVMEDIA_TYPE_ATTACHMENT};

// The media flag an option must carry to belong to the set of a type (none for data and
// attachment).
int MediaFlag(AVMediaType type) {
  // Data and attachment get 0, and a 0 request in FindWithFlags matches any option found, so those
  // two sets accept every codec option.
  switch (type) {
    case AVMEDIA_TYPE_VIDEO:
      return AV_OPT_FLAG_VIDEO_PARAM;
    case AVMEDIA_TYPE_AUDIO:
      return AV_OPT_FLAG_AUDIO_PARAM;
    case AVMEDIA_TYPE_SUBTITLE:
      return AV_OPT_FLAG_SUBTITLE_PARAM;
    default:
      return 0;
  }
}

// Generic names that FFmpeg 5.1 gives to audio codecs too, while the classic option table had
// them for video only: "b=800000" beside an MP2 encoder meant the video rate, not 800 kbit/s of
// sound ("ab" is the audio rate).
bool ClassicVideoOnly(const char* name) {
  // Exact, case-sensitive comparison: "B" or "ab" are not in the list.
  static constexpr const char* kNames[] = {"b", "maxrate", "minrate", "threads", "lowres"};
  for (const char* n : kNames) {
    if (std::strcmp(n, name) == 0) return true;
  }
  return false;
}

// The option of that name when it carries all the flags asked for, by the classic table's media
// flags.
const AVOption* FindWithFlags(void* obj, const char* name, int flags) {
  // Search flags 0 look only in the object's own class, not in child or private classes.
  const AVOption* o = av_opt_find(obj, name, nullptr, 0, 0);
  if (!o) return nullptr;
  int own = o->flags;
  // With the audio and subtitle bits stripped, "b" requested with AV_OPT_FLAG_AUDIO_PARAM fails
  // here, so it matches only the video set and the flag-less data and attachment sets.
  if (ClassicVideoOnly(o->name)) own &= ~(AV_OPT_FLAG_AUDIO_PARAM | AV_OPT_FLAG_SUBTITLE_PARAM);
  // Every requested bit must be present; a request of 0 returns any option that exists.
  return (own & flags) == flags ? o : nullptr;
}

// Chooses the private list of an option found in a codec child class: audio wins over subtitle,
// and video also takes options that carry neither flag.
AVMediaType TypeOfFlags(int flags) {
  if (flags & AV_OPT_FLAG_AUDIO_PARAM) return AVMEDIA_TYPE_AUDIO;
  if (flags & AV_OPT_FLAG_SUBTITLE_PARAM) return AVMEDIA_TYPE_SUBTITLE;
  return AVMEDIA_TYPE_VIDEO;
}

// Empty after Trim, so a name or value of spaces only counts as missing.
bool Blank(const std::string& text) {
  return Trim(text).empty();
}

// The option's current value as text; empty when it cannot be read.
std::string OptionText(void* obj, const std::string& name) {
  // av_opt_get allocates the text, which must be released with av_free; on failure the result is
  // empty, so CopyByFlags would then write an empty string.
  uint8_t* value = nullptr;
  if (av_opt_get(obj, name.c_str(), 0, &value) < 0 || !value) return {};
  std::string text(reinterpret_cast<char*>(value));
  av_free(value);
  return text;
}

// The private option of a codec (or format) class, when it has one of that name.
const AVOption* PrivateOption(const AVClass* const* privClass, const std::string& name) {
  // Handles both a null pointer and a class pointer that is null (a codec or muxer without private
  // options).
  if (!privClass || !*privClass) return nullptr;
  // AV_OPT_SEARCH_FAKE_OBJ lets av_opt_find search a class through a pointer to its AVClass
  // pointer without an instance.
  return av_opt_find(const_cast<const AVClass**>(privClass), name.c_str(), nullptr, 0,
                     AV_OPT_SEARCH_FAKE_OBJ);
}

// Copies each remembered name as text; names whose option lacks any of the requested flags are
// skipped.
void CopyByFlags(const std::vector<std::string>& names, void* from, int flags, void* to) {
  for (const std::string& name : names) {
    if (!FindWithFlags(from, name.c_str(), flags)) continue;
    const std::string value = OptionText(from, name);
    av_opt_set(to, name.c_str(), value.c_str(), 0);
  }
}

}  // namespace

TCodecOptionDefaults::TCodecOptionDefaults(int scalerFlags) {
  // avcodec_alloc_context3(nullptr) yields a context with generic defaults; each type of kSetOrder
  // gets one.
  for (AVMediaType type : kSetOrder) codec_[type].reset(avcodec_alloc_context3(nullptr));
  container_.reset(avformat_alloc_context());
  scaler_.reset(sws_alloc_context());
  // Any null codec context, or a null container or scaler, fails construction before a half-built
  // store can be used.
  const bool complete =
      std::all_of(codec_.begin(), codec_.end(), [](const auto& c) { return c != nullptr; });
  if (!complete || !container_ || !scaler_) throw EngineException("Not enough memory");
  // scalerFlags becomes the starting "sws_flags"; Set can still override it by name, and
  // ScalerFlags reads it back.
  av_opt_set_int(scaler_.get(), "sws_flags", scalerFlags, 0);
  for (const char* size : {"srcw", "srch", "dstw", "dsth"})
    av_opt_set_int(scaler_.get(), size, 16, 0);
}

AVCodecContext* TCodecOptionDefaults::CodecSet(AVMediaType type) const {
  // Out-of-range types yield nullptr, which CopyCodecOptions, ApplyToEncoder and AddCodecFlags
  // treat as nothing to do.
  return type >= 0 && type < AVMEDIA_TYPE_NB ? codec_[type].get() : nullptr;
}

void TCodecOptionDefaults::Remember(const std::string& name) {
  // Keeps names_ free of duplicates in first-set order; setting "b" twice leaves one entry,
  // holding the set's latest value.
  if (std::find(names_.begin(), names_.end(), name) == names_.end()) names_.push_back(name);
}

// A later value of the same name replaces the earlier one and moves to the end: "preset=fast" then
// "preset=slow" leaves only "slow".
void TCodecOptionDefaults::KeepPrivate(std::vector<TPrivateOption>& list, TPrivateOption option) {
  auto same = [&](const TPrivateOption& o) { return o.name == option.name; };
  list.erase(std::remove_if(list.begin(), list.end(), same), list.end());
  list.push_back(std::move(option));
}

// Result precedence: srNotFound when no stage found the name, else srInvalidValue when the last
// write failed, else srAccepted.
TCodecOptionDefaults::TSetResult TCodecOptionDefaults::SetGlobal(const std::string& name,
                                                                 const std::string& value,
                                                                 std::string& rememberedName) {
  const char* n = name.c_str();
  const AVOption* found = nullptr;
  int ret = 0;
  for (AVMediaType type : kSetOrder) {
    // All codec sets share one option table, so the video set serves the lookup while the write
    // goes into the set of each type whose flag matches. For "b": video, data and attachment are
    // written; audio and subtitle are skipped through ClassicVideoOnly.
    const AVOption* o = FindWithFlags(codec_[AVMEDIA_TYPE_VIDEO].get(), n, MediaFlag(type));
    if (!o) continue;
    found = o;
    ret = av_opt_set(codec_[type].get(), n, value.c_str(), 0);
    // The first rejected value stops the loop with ret < 0; sets already written keep the new
    // value.
    if (ret < 0) break;
  }
  // The container set is tried only when no codec set matched, the scaler set only after that.
  if (!found) {
    found = av_opt_find(container_.get(), n, nullptr, 0, 0);
    if (found) ret = av_opt_set(container_.get(), n, value.c_str(), 0);
  }
  if (!found) {
    found = av_opt_find(scaler_.get(), n, nullptr, 0, 0);
    if (found) ret = av_opt_set(scaler_.get(), n, value.c_str(), 0);
  }
  // Prefix fallback without a flag check: "ab" finds nothing as a whole, then sets "b" in the
  // audio set. Callers never pass an empty name, so name[0] exists.
  if (!found && (name[0] == 'a' || name[0] == 'v' || name[0] == 's')) {
    const AVMediaType type = name[0] == 'a'   ? AVMEDIA_TYPE_AUDIO
                             : name[0] == 'v' ? AVMEDIA_TYPE_VIDEO
                                              : AVMEDIA_TYPE_SUBTITLE;
    found = av_opt_find(codec_[type].get(), n + 1, nullptr, 0, 0);
    if (found) ret = av_opt_set(codec_[type].get(), n + 1, value.c_str(), 0);
  }
  if (!found) return srNotFound;
  if (ret < 0) return srInvalidValue;
  // The option's own name is remembered, so "ab" is recorded as "b".
  rememberedName = found->name;
  return srAccepted;
}

TCodecOptionDefaults::TSetResult TCodecOptionDefaults::Set(const std::string& name,
                                                           const std::string& value) {
  // Blank input returns srNotFound without logging.
  if (Blank(name) || Blank(value)) return srNotFound;
  auto invalid = [&] {
    av_log(nullptr, AV_LOG_ERROR, "Invalid value \"%s\" for option \"%s\"\n", value.c_str(),
           name.c_str());
    return srInvalidValue;
  };

  // A working copy of the legacy state: legacy_ changes only after the translation is valid and
  // its global part accepted.
  TLegacyFlagState legacy = legacy_;
  const TLegacyTranslation t = TranslateLegacyOption(name, value, legacy);
  std::string remembered;
  TSetResult result = srNotFound;
  if (t.handled) {
    if (!t.valid) return invalid();
    if (!t.globalName.empty()) {
      result = SetGlobal(t.globalName, t.globalValue, remembered);
      if (result == srInvalidValue) return invalid();
    }
    legacy_ = legacy;
    // Translated private options always go to the video list.
    for (const TPrivateOption& p : t.privateOptions) {
      KeepPrivate(codecPrivate_[AVMEDIA_TYPE_VIDEO], p);
    }
  } else {
    result = SetGlobal(name, value, remembered);
    if (result == srInvalidValue) return invalid();
    if (result == srNotFound) {
      // FAKE_OBJ plus SEARCH_CHILDREN reaches the private classes of every codec, so an
      // encoder-only name such as an x264 option is found here and stored by the media type of its
      // flags.
      const AVClass* codecClass = avcodec_get_class();
      const AVClass* formatClass = avformat_get_class();
      const int search = AV_OPT_SEARCH_FAKE_OBJ | AV_OPT_SEARCH_CHILDREN;
      if (const AVOption* o = av_opt_find(&codecClass, name.c_str(), nullptr, 0, search)) {
        KeepPrivate(codecPrivate_[TypeOfFlags(o->flags)], {name, value, ""});
      } else if (av_opt_find(&formatClass, name.c_str(), nullptr, 0, search)) {
        KeepPrivate(muxerPrivate_, {name, value, ""});
      } else {
        return srNotFound;
      }
    }
  }
  // Only the literal name "flags"; X264Params adds no-deblock only after this.
  if (name == "flags") flagsSet_ = true;
  if (!remembered.empty()) Remember(remembered);
  // Either debug option raises the logger to debug; nothing here lowers it again.
  if (codec_[AVMEDIA_TYPE_VIDEO]->debug || container_->debug) {
    TCodecLogger::Instance().SetLogLevel(llDebug);
  }
  return srAccepted;
}

void TCodecOptionDefaults::CopyCodecOptions(AVMediaType type, int flags,
                                            AVCodecContext* target) const {
  // An unknown type has no set, so target stays untouched.
  if (AVCodecContext* set = CodecSet(type)) CopyByFlags(names_, set, flags, target);
}

void TCodecOptionDefaults::CopyContainerOptions(int flags, AVFormatContext* target) const {
  CopyByFlags(names_, container_.get(), flags, target);
}

// Builds a colon-joined x264-params string from remembered generic options that libx264 no longer
// reads.
std::string TCodecOptionDefaults::X264Params(const AVCodecContext* enc) const {
  std::string params;
  auto add = [&](const std::string& p) { params += (params.empty() ? "" : ":") + p; };
  // The classic wrapper deblocked only with the loop filter flag.
  if (flagsSet_ && !(codec_[AVMEDIA_TYPE_VIDEO]->flags & AV_CODEC_FLAG_LOOP_FILTER)) {
    add("no-deblock=1");
  }
  // Bit rate tolerance became x264's rate tolerance, relative to the bit rate.
  const bool toleranceSet = std::find(names_.begin(), names_.end(), "bt") != names_.end();
  // Worked example: "bt" set, bit_rate_tolerance 4000000 and bit_rate 1000000 give "ratetol=4";
  // without a bit rate the term is omitted to avoid dividing by zero.
  if (toleranceSet && enc->bit_rate > 0) {
    add(Format("ratetol=%g", static_cast<double>(enc->bit_rate_tolerance) / enc->bit_rate));
  }
  return params;
}

void TCodecOptionDefaults::ApplyToEncoder(AVMediaType type, const AVCodec* codec,
                                          AVCodecContext* enc, AVDictionary** dict) const {
  // No set for this type means the encoder gets nothing from the store, not even the x264 starting
  // values.
  AVCodecContext* set = CodecSet(type);
  if (!set) return;
  const int flags = MediaFlag(type) | AV_OPT_FLAG_ENCODING_PARAM;
  // The x264 handling keys on the encoder name, not the codec id, so other H.264 encoders skip it.
  const bool x264 = std::string_view(codec->name) == "libx264";
  if (x264) {
    // The classic encoder's starting values, which the presets were written against: CAVLC, no
    // B-frames, one reference, no 8x8 transform, no weighted prediction. A preset switches on
    // what it names (libx264-ipod is Baseline, libx264-psp Main); today's x264 defaults would
    // make every stream High profile, which many devices refuse.
    enc->max_b_frames = 0;
    // These values are written to the dictionary first; av_dict_set with flags 0 overwrites, so a
    // remembered or private option of the same name set below wins.
    enc->refs = 1;
    for (const auto& [name, value] :
         {std::pair{"coder", "0"}, std::pair{"8x8dct", "0"}, std::pair{"wpredp", "0"},
          std::pair{"weightb", "0"}, std::pair{"b-pyramid", "none"},
          std::pair{"mixed-refs", "0"}}) {
      av_dict_set(dict, name, value, 0);
    }
  }
  for (const std::string& name : names_) {
    const AVOption* option = FindWithFlags(set, name.c_str(), flags);
    if (!option) continue;
    const std::string value = OptionText(set, name);
    // When the encoder has a private option of the same name, the value goes to the dictionary
    // instead of the generic field.
    if (PrivateOption(&codec->priv_class, name)) {
      av_dict_set(dict, name.c_str(), value.c_str(), 0);
    } else if (option->type == AV_OPT_TYPE_FLAGS) {
      // Only the bits given differ from the generic default: the encoder's own defaults (the
      // closed GOPs of libx264) stay unless they were cleared.
      int64_t given = 0, current = 0;
      av_opt_get_int(set, name.c_str(), 0, &given);
      av_opt_get_int(enc, name.c_str(), 0, &current);
      const int64_t base = option->default_val.i64;
      // Worked example: base 0b0010, given 0b0101, current 0b1010 gives (0b1010 | 0b0101) &
      // ~0b0010 = 0b1101; bits added to the default are set, bits cleared from it are cleared,
      // other encoder bits stay.
      av_opt_set_int(enc, name.c_str(), (current | (given & ~base)) & ~(base & ~given), 0);
    } else {
      // The write result is not checked; an encoder that refuses the text keeps its value.
      av_opt_set(enc, name.c_str(), value.c_str(), 0);
    }
  }
  std::string userX264Params;
  for (const TPrivateOption& p : codecPrivate_[type]) {
    const AVOption* o = PrivateOption(&codec->priv_class, p.name);
    // Private options the encoder's class lacks, or that are not encoding parameters, are skipped
    // silently.
    if (!o || !(o->flags & AV_OPT_FLAG_ENCODING_PARAM)) continue;
    if (!p.note.empty()) CodecLog(nullptr, llWarning, p.note);
    // Held back so it can follow the derived x264 parameters in a single dictionary entry.
    if (p.name == "x264-params") {
      userX264Params = p.value;
      continue;
    }
    av_dict_set(dict, p.name.c_str(), p.value.c_str(), 0);
  }
  if (x264) {
    // x264 turns a maximum rate below the average into a constant rate at that maximum: a
    // preset's device limit would silently override the bit rate chosen.
    if (enc->rc_max_rate > 0 && enc->bit_rate > enc->rc_max_rate) {
      CodecLogFmt(nullptr, llWarning,
                  "Maximum video rate %lld bit/s is below the bit rate %lld bit/s: raised to it",
                  static_cast<long long>(enc->rc_max_rate), static_cast<long long>(enc->bit_rate));
      enc->rc_max_rate = enc->bit_rate;
    }
    std::string params = X264Params(enc);
    // Derived parameters come first and the user's text follows them after a colon.
    if (!userX264Params.empty()) params += (params.empty() ? "" : ":") + userX264Params;
    if (!params.empty()) av_dict_set(dict, "x264-params", params.c_str(), 0);
  }
}

void TCodecOptionDefaults::ApplyToDecoder(AVMediaType type, const AVCodec* codec,
                                          AVCodecContext* dec, AVDictionary** dict) const {
  // Remembered options reach the decoder only when they carry the media flag and the decoding
  // flag.
  CopyCodecOptions(type, MediaFlag(type) | AV_OPT_FLAG_DECODING_PARAM, dec);
  for (const TPrivateOption& p : codecPrivate_[type]) {
    const AVOption* o = PrivateOption(&codec->priv_class, p.name);
    // Only private options the decoder's class knows as decoding parameters are handed over.
    if (o && (o->flags & AV_OPT_FLAG_DECODING_PARAM)) {
      av_dict_set(dict, p.name.c_str(), p.value.c_str(), 0);
    }
  }
}

void TCodecOptionDefaults::MuxerPrivateOptions(const AVOutputFormat* format,
                                               AVDictionary** dict) const {
  for (const TPrivateOption& p : muxerPrivate_) {
    // Names the muxer's private class lacks are dropped for this output; they stay in
    // muxerPrivate_ for later outputs.
    if (PrivateOption(&format->priv_class, p.name)) {
      av_dict_set(dict, p.name.c_str(), p.value.c_str(), 0);
    }
  }
}

int TCodecOptionDefaults::ScalerFlags() const {
  int64_t flags = 0;
  // A failed read leaves 0.
  av_opt_get_int(scaler_.get(), "sws_flags", 0, &flags);
  return static_cast<int>(flags);
}

void TCodecOptionDefaults::AddCodecFlags(AVMediaType type, const char* name, int64_t bits) {
  AVCodecContext* set = CodecSet(type);
  int64_t value = 0;
  // No effect for an unknown type or an option that cannot be read as an integer; otherwise the
  // bits are ORed in.
  if (set && av_opt_get_int(set, name, 0, &value) >= 0) av_opt_set_int(set, name, value | bits, 0);
}

const std::vector<TPrivateOption>& TCodecOptionDefaults::PrivateOptions(AVMediaType type) const {
  // Indexes directly, so type must lie in [0, AVMEDIA_TYPE_NB).
  return codecPrivate_[type];
}

}  // namespace marten
