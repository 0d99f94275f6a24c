/*
 * Ties each profile parameter to three INI keys in the profile's "formatInfo" section. The
 * catalogue key named after the parameter holds its list of choices. The settings file keeps the
 * chosen position under "i" + name and the value under "para" + name. OverrideSettings checks
 * per-run overrides against those lists and gathers changes plus the first refusal.
 * LoadSettingsDialog builds the dialog's boxes from catalogue and settings, and
 * SettingsDialogChanges turns the dialog's choices back into changes for WriteProfileSettings,
 * which first seeds a missing section from the delivered file.
 */
#include "profiles/ProfileParameters.h"

#include <cctype>

#include "codec/CodecUtils.h"
#include "profiles/ChoiceSettings.h"
#include "profiles/ProfileCatalogue.h"
#include "profiles/TextValues.h"

namespace marten {
namespace {

// Typed boxes keep their text as typed. EmptyMeansNone makes an empty catalogue value count as an
// absent list. ShownDefault is the "para" fallback LoadSettingsDialog uses when showing a box
// whose stored position is negative; it is null where there is none.
struct TParameterSpec {
  const char* Name;
  bool Typed;                // an editable box
  bool EmptyMeansNone;       // an empty catalogue value means "no list"
  const char* ShownDefault;  // typed boxes and the frame rate: "para" value shown on show
};

// Spec indexes this table by the enum value, so the rows must stay in the enum's order.
const TParameterSpec kParameters[kProfileParameterCount] = {
    {"VideoSize", true, false, "320x240"},  {"VideoBitRate", true, false, "800"},
    {"FrameRate", false, false, "25"},      {"VideoEncoder", false, true, nullptr},
    {"SampleRate", true, true, "44100"},    {"AudioBitRate", true, true, "96"},
    {"Channel", false, true, nullptr},      {"Volume", false, true, nullptr},
    {"AudioEncoder", false, true, nullptr},
};

const TParameterSpec& Spec(TProfileParameter p) {
  return kParameters[p];
}

// E.g. ppVideoSize gives "iVideoSize" here and "paraVideoSize" from ValueKey.
std::string PositionKey(TProfileParameter p) {
  return std::string("i") + Spec(p).Name;
}

std::string ValueKey(TProfileParameter p) {
  return std::string("para") + Spec(p).Name;
}

int Position(const std::vector<std::string>& list, const std::string& entry) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] == entry) return static_cast<int>(i);
  }
  return -1;
}

TParameterRefusal Refusal(TParameterRefusalKind kind) {
  TParameterRefusal refusal;
  refusal.Kind = kind;
  return refusal;
}

bool HasEntries(const std::optional<std::vector<std::string>>& list) {
  return list && !list->empty();
}

// Collects changes in order; a key set again keeps its place and takes the new value.
class TChangeList {
 public:
  // A linear scan keeps one change per key; e.g. a=1, b=2, a=3 leaves [a=3, b=2], so a later
  // setter overrides without reordering.
  void Set(const std::string& key, const std::string& value) {
    for (auto& change : changes_) {
      if (change.Key == key) {
        change.Value = value;
        return;
      }
    }
    changes_.push_back({key, value});
  }
  void Set(const std::vector<TSettingChange>& changes) {
    for (const auto& c : changes) Set(c.Key, c.Value);
  }
  // "para" + name and its position "i" + name.
  void SetChoice(TProfileParameter p, const std::string& value, int position) {
    Set(PositionKey(p), std::to_string(position));
    Set(ValueKey(p), value);
  }
  // Moves the list out, so call it once, at the end.
  std::vector<TSettingChange> Take() { return std::move(changes_); }

 private:
  std::vector<TSettingChange> changes_;
};

// Collects the changes of the per-run values and the first refusal.
class TOverrideWriter {
 public:
  // Holds references to the catalogue and the section, so both must outlive the writer.
  TOverrideWriter(const TIniFile& catalogue, const std::string& section)
      : catalogue_(catalogue), section_(section) {}

  std::optional<std::vector<std::string>> List(TProfileParameter p) const {
    return ParameterChoices(catalogue_, section_, p);
  }
  TChangeList& Changes() { return changes_; }

  // Only the first refusal is kept; changes go on being collected after it.
  void Refuse(TParameterRefusal refusal) {
    if (!refusal_) refusal_ = std::move(refusal);
  }
  void NotOffered(TProfileParameter p, const std::string& value,
                  const std::vector<std::string>& list) {
    Refuse({rkNotOffered, p, value, list});
  }
  TOverrideResult Result() { return {changes_.Take(), refusal_}; }

 private:
  const TIniFile& catalogue_;
  const std::string& section_;
  TChangeList changes_;
  TParameterRefusal refusal_;
};

// A typed value of an editable box: kept as typed, with its position when it is an entry.
void Typed(TOverrideWriter& w, const std::optional<std::string>& value, TProfileParameter p,
           const std::optional<std::vector<std::string>>& list) {
  if (!value) return;
  // The value is written whatever it is. Its position is the entry index, or -1 when there is no
  // list or the text is no entry; e.g. "700" against "500", "800" gives -1.
  w.Changes().SetChoice(p, *value, list ? Position(*list, *value) : -1);
}

// A pick-only box: the value must be one of the entries (numbers compared by value).
void Picked(TOverrideWriter& w, const std::optional<std::string>& value, TProfileParameter p,
            const std::vector<std::string>& list) {
  if (!value) return;
  // An entry matches by exact text or, when both sides parse as numbers, by value, so "25.0" picks
  // the entry "25". The entry's own text is written. Against an empty list every value is refused.
  const auto wanted = ParseNumber(*value);
  for (size_t i = 0; i < list.size(); ++i) {
    const auto entry = ParseNumber(list[i]);
    if (list[i] == *value || (wanted && entry && *wanted == *entry)) {
      w.Changes().SetChoice(p, list[i], static_cast<int>(i));
      return;
    }
  }
  w.NotOffered(p, *value, list);
}

// An encoder by its display name or by the engine name the display name stands for; gives the
// engine name written.
std::optional<std::string> Encoder(TOverrideWriter& w, const std::optional<std::string>& value,
                                   TProfileParameter p, const std::vector<std::string>& list,
                                   std::optional<std::string> (*setting)(const std::string&)) {
  if (!value) return std::nullopt;
  // Entries without an engine name are skipped. A match by either name writes the engine name
  // together with that entry's position.
  for (size_t i = 0; i < list.size(); ++i) {
    const auto engineName = setting(list[i]);
    if (!engineName) continue;
    if (SameText(list[i], *value) || SameText(*engineName, *value)) {
      w.Changes().SetChoice(p, *engineName, static_cast<int>(i));
      return engineName;
    }
  }
  w.NotOffered(p, *value, list);
  return std::nullopt;
}

// The entry whose translation is `setting`; its position, or -1.
template <typename TTranslate>
int EntryFor(const std::vector<std::string>& list, TTranslate translate) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (translate(list[i])) return static_cast<int>(i);
  }
  return -1;
}

bool DigitOrBackspace(char key) {
  // std::isdigit needs a value representable as unsigned char, so a negative char is converted
  // first.
  return std::isdigit(static_cast<unsigned char>(key)) || key == '\b';
}

}  // namespace

const char* ParameterName(TProfileParameter parameter) {
  return Spec(parameter).Name;
}

bool IsTypedParameter(TProfileParameter parameter) {
  return Spec(parameter).Typed;
}

std::optional<std::vector<std::string>> ParameterChoices(const TIniFile& catalogue,
                                                         const std::string& section,
                                                         TProfileParameter parameter) {
  // The default "null" stands for an absent key, so a stored "null" also means no list.
  const std::string text = catalogue.ReadString(section, Spec(parameter).Name, "null");
  if (text == "null" || (Spec(parameter).EmptyMeansNone && text.empty())) return std::nullopt;
  return SplitChoiceList(text);
}

std::vector<TSettingChange> ForcedBySoundEncoder(const std::string& engineName) {
  // Choosing libgsm forces 8000 Hz and one channel; any other engine name forces nothing.
  if (engineName == "libgsm") return {{"paraSampleRate", "8000"}, {"paraChannel", "1"}};
  return {};
}

TOverrideResult OverrideSettings(const TIniFile& catalogue, const std::string& section,
                                 const TProfileOverrides& o) {
  TOverrideWriter w(catalogue, section);
  // A section carries video or sound only when that encoder list has entries; these flags decide
  // both the refusals and which overrides are looked at.
  const auto videoEncoders = w.List(ppVideoEncoder);
  const auto audioEncoders = w.List(ppAudioEncoder);
  const bool video = HasEntries(videoEncoders);
  const bool audio = HasEntries(audioEncoders);
  // Overrides for a stream the section lacks are refused and then ignored; the video refusal comes
  // first, so it is the one kept when both apply.
  if (!video && (o.Size || o.VideoBitRate || o.FrameRate || o.VideoCodec || o.Fit)) {
    w.Refuse(Refusal(rkNoVideo));
  }
  if (!audio && (o.SampleRate || o.Channels || o.AudioBitRate || o.VolumePercent || o.AudioCodec)) {
    w.Refuse(Refusal(rkNoSound));
  }
  if (video) {
    Typed(w, o.Size, ppVideoSize, w.List(ppVideoSize));
    Typed(w, o.VideoBitRate, ppVideoBitRate, w.List(ppVideoBitRate));
    // A missing frame-rate list becomes empty, so any frame-rate override is refused.
    Picked(w, o.FrameRate, ppFrameRate, w.List(ppFrameRate).value_or(std::vector<std::string>{}));
    // The fit text goes to "paraZoom" as given, with no check against the zoom words.
    if (o.Fit) w.Changes().Set("paraZoom", *o.Fit);
    Encoder(w, o.VideoCodec, ppVideoEncoder, *videoEncoders, VideoEncoderSetting);
  }
  if (audio) {
    Typed(w, o.SampleRate, ppSampleRate, w.List(ppSampleRate));
    const auto audioBitRates = w.List(ppAudioBitRate);
    // The refusal is recorded before Typed runs; Typed still records the value, with position -1.
    if (o.AudioBitRate && !HasEntries(audioBitRates)) w.Refuse(Refusal(rkNoAudioBitRate));
    Typed(w, o.AudioBitRate, ppAudioBitRate, audioBitRates);
    if (o.Channels) {
      const auto list = w.List(ppChannel).value_or(std::vector<std::string>{});
      // Each entry is translated through ChannelSetting and compared with the given value. The
      // given value is written with the matching position.
      const int at =
          EntryFor(list, [&](const std::string& e) { return ChannelSetting(e) == *o.Channels; });
      if (at >= 0) {
        w.Changes().SetChoice(ppChannel, *o.Channels, at);
      } else {
        w.NotOffered(ppChannel, *o.Channels, list);
      }
    }
    if (o.VolumePercent) {
      const auto list = w.List(ppVolume).value_or(std::vector<std::string>{});
      const int at = EntryFor(list, [&](const std::string& e) {
        // The last character of an entry is cut before parsing, e.g. "150%" gives 150. The entry
        // also needs a VolumeSetting translation, and that translation is what gets written.
        const auto percent = e.empty() ? std::nullopt : ParseInteger(e.substr(0, e.size() - 1));
        return percent == *o.VolumePercent && VolumeSetting(e);
      });
      if (at >= 0) {
        w.Changes().SetChoice(ppVolume, *VolumeSetting(list[at]), at);
      } else {
        w.NotOffered(ppVolume, std::to_string(*o.VolumePercent), list);
      }
    }
    const auto audioCodec =
        Encoder(w, o.AudioCodec, ppAudioEncoder, *audioEncoders, AudioEncoderSetting);
    // Forced values come last, so with libgsm "paraSampleRate" and "paraChannel" end as 8000 and 1
    // even when set above, keeping their earlier place; their "i" positions stay as set.
    if (audioCodec) w.Changes().Set(ForcedBySoundEncoder(*audioCodec));
  }
  return w.Result();
}

std::vector<TIniValue> ProfileSettingsValues(const TIniFile& settings, const TIniFile& delivered,
                                             const std::string& section,
                                             const std::vector<TSettingChange>& changes) {
  std::vector<TIniValue> values;
  if (changes.empty()) return values;
  // A section missing from the settings gets the delivered file's whole section first, followed by
  // the changes.
  if (!settings.SectionExists(section)) {
    for (const auto& [key, value] : delivered.ReadSection(section)) {
      values.push_back({section, key, value});
    }
  }
  for (const auto& change : changes) values.push_back({section, change.Key, change.Value});
  return values;
}

bool WriteProfileSettings(TIniFile& settings, const TIniFile& delivered, const std::string& section,
                          const std::vector<TSettingChange>& changes) {
  // With no changes the file is not touched, and the call counts as success.
  if (changes.empty()) return true;
  return settings.WriteValues(ProfileSettingsValues(settings, delivered, section, changes));
}

TSettingsDialogState LoadSettingsDialog(const TIniFile& catalogue, const TIniFile& settings,
                                        int code, TDialogLoad how) {
  const std::string section = FormatSection(code);
  TSettingsDialogState state;
  for (int i = 0; i < kProfileParameterCount; ++i) {
    const auto p = static_cast<TProfileParameter>(i);
    TParameterBox& box = state.Boxes[i];
    box.Entries = ParameterChoices(catalogue, section, p);
    const int count = box.Entries ? static_cast<int>(box.Entries->size()) : 0;
    // An absent position key reads as 0, which selects the first entry when there is one.
    const int stored = settings.ReadInteger(section, PositionKey(p), 0);
    if (stored >= 0) {
      // A stored position past the list, e.g. 3 with two entries, selects nothing rather than
      // being clamped.
      box.Selected = stored < count ? stored : -1;
    } else if (how == dlShow && Spec(p).ShownDefault) {
      const std::string text = settings.ReadString(section, ValueKey(p), Spec(p).ShownDefault);
      if (Spec(p).Typed) {
        box.Text = text;
      } else if (box.Entries) {
        box.Selected = Position(*box.Entries, text);
      }
    }
  }
  state.ZoomItem = ZoomItemOf(settings.ReadString(section, "paraZoom", "full"));
  if (state.ZoomItem > 2) state.ZoomItem = -1;  // the box has no "center" item

  // Video boxes and the zoom box need video encoder entries, and sound boxes need audio encoder
  // entries. The audio bit rate also needs entries of its own.
  const bool video = HasEntries(state.Boxes[ppVideoEncoder].Entries);
  const bool sound = HasEntries(state.Boxes[ppAudioEncoder].Entries);
  for (TProfileParameter p : {ppVideoSize, ppVideoBitRate, ppFrameRate, ppVideoEncoder}) {
    state.Boxes[p].Enabled = video;
  }
  state.ZoomEnabled = video;
  for (TProfileParameter p : {ppSampleRate, ppChannel, ppVolume, ppAudioEncoder, ppAudioBitRate}) {
    state.Boxes[p].Enabled = sound;
  }
  if (!HasEntries(state.Boxes[ppAudioBitRate].Entries)) state.Boxes[ppAudioBitRate].Enabled = false;
  return state;
}

// Read from the catalogue, not the settings; an absent key gives 0.
std::array<int, kProfileParameterCount> DefaultPositions(const TIniFile& catalogue, int code) {
  const std::string section = FormatSection(code);
  std::array<int, kProfileParameterCount> positions{};
  for (int i = 0; i < kProfileParameterCount; ++i) {
    positions[i] =
        catalogue.ReadInteger(section, PositionKey(static_cast<TProfileParameter>(i)), 0);
  }
  return positions;
}

int ZoomItemOf(const std::string& word) {
  // ZoomSetting gives an optional word, which equals the string only when it is present and
  // matches; -1 when no item 0 to 3 matches.
  for (int item = 0; item < 4; ++item) {
    if (ZoomSetting(item) == word) return item;
  }
  return -1;
}

std::vector<TSettingChange> SettingsDialogChanges(const TIniFile& catalogue, int code,
                                                  const TSettingsDialogChoices& c) {
  const std::string section = FormatSection(code);
  const auto text = [&](TProfileParameter p) { return c.Boxes[p].Text; };
  TChangeList changes;
  changes.Set("Description", c.FormatName);
  // Every position is written, -1 included. The size, video bit rate and frame-rate texts are
  // written raw, while the other boxes go through their Setting translation and are skipped when
  // it gives nothing.
  for (int i = 0; i < kProfileParameterCount; ++i) {
    changes.Set(PositionKey(static_cast<TProfileParameter>(i)),
                std::to_string(c.Boxes[i].Position));
  }
  for (TProfileParameter p : {ppVideoSize, ppVideoBitRate, ppFrameRate}) {
    changes.Set(ValueKey(p), text(p));
  }
  if (const auto zoom = ZoomSetting(c.ZoomItem)) changes.Set("paraZoom", *zoom);
  if (const auto encoder = VideoEncoderSetting(text(ppVideoEncoder))) {
    changes.Set(ValueKey(ppVideoEncoder), *encoder);
    // The catalogue's extra encoder keys are carried over only when the box reads "h264" in any
    // case, and each only when valid: BitExact when "true", the integer keys when above 0, Coder
    // when 0 or more.
    if (LowerCase(text(ppVideoEncoder)) == "h264") {
      const auto copy = [&](const char* key, bool (*wanted)(const std::string&)) {
        const std::string value = catalogue.ReadString(section, key, "");
        if (!value.empty() && wanted(value)) changes.Set(key, value);
      };
      copy("paraBitExact", [](const std::string& v) { return LowerCase(v) == "true"; });
      for (const char* key :
           {"paraMaxBitrate", "paraBufferSize", "paraLevel", "paraQscale", "paraGop"}) {
        copy(key, [](const std::string& v) { return ParseInteger(v).value_or(0) > 0; });
      }
      copy("paraCoder", [](const std::string& v) { return ParseInteger(v).value_or(-1) >= 0; });
    }
  }
  changes.Set(ValueKey(ppSampleRate), text(ppSampleRate));
  changes.Set(ValueKey(ppAudioBitRate), text(ppAudioBitRate));
  if (const auto channels = ChannelSetting(text(ppChannel))) {
    changes.Set(ValueKey(ppChannel), *channels);
  }
  if (const auto volume = VolumeSetting(text(ppVolume))) changes.Set(ValueKey(ppVolume), *volume);
  if (const auto encoder = AudioEncoderSetting(text(ppAudioEncoder))) {
    changes.Set(ValueKey(ppAudioEncoder), *encoder);
    // Set after the sample-rate and channel values, so the forced ones replace those in place.
    changes.Set(ForcedBySoundEncoder(*encoder));
  }
  return changes.Take();
}

TFrameSizeCheck CheckFrameSize(const std::string& text) {
  TFrameSizeCheck check;
  // Any text that contains kAsSource once lowercased is valid and carries no size.
  if (LowerCase(text).find(kAsSource) != std::string::npos) {
    check.Result = vcValid;
    check.AsSource = true;
    return check;
  }
  // Splits at the last lowercase 'x', so "640X480" has none and gets the default check back.
  const auto x = text.rfind('x');
  if (x == std::string::npos) return check;
  const auto w = ParseInteger(text.substr(0, x));
  const auto h = ParseInteger(text.substr(x + 1));
  // A negative size cannot be meant; correcting it would keep its sign.
  if (!w || !h || *w < 0 || *h < 0) return check;
  // Both sides even and above 0 is valid as typed. Any other parsable, non-negative pair, e.g. an
  // odd side or "0x480", is corrected through Even, and a side Even makes 0 becomes 2.
  if (*w % 2 == 0 && *h % 2 == 0 && *w != 0 && *h != 0) {
    check.Result = vcValid;
    check.Width = *w;
    check.Height = *h;
    return check;
  }
  check.Result = vcCorrected;
  check.Width = Even(*w) == 0 ? 2 : Even(*w);
  check.Height = Even(*h) == 0 ? 2 : Even(*h);
  check.Corrected = std::to_string(check.Width) + "x" + std::to_string(check.Height);
  return check;
}

namespace {

// Outside its range a rate is no error to the builder or the encoder: they take another one.
bool InRange(const std::string& text, const TTypedRange& range) {
  // Whole-number ranges parse an integer, so "96.5" fails them; both bounds are inclusive.
  if (text == kAsSource) return true;
  std::optional<double> value;
  if (range.Fractional) {
    value = ParseNumber(text);
  } else if (const auto whole = ParseInteger64(text)) {
    value = static_cast<double>(*whole);
  }
  return value && *value >= range.Min && *value <= range.Max;
}

}  // namespace

// "%.0f" prints the bounds rounded to whole numbers, e.g. "32 to 320".
std::string RangeText(const TTypedRange& range) {
  return Format("%.0f to %.0f", range.Min, range.Max);
}

bool ValidVideoBitRate(const std::string& text) {
  return InRange(text, kVideoBitRateRange);
}

bool ValidSampleRate(const std::string& text) {
  return InRange(text, kSampleRateRange);
}

bool ValidAudioBitRate(const std::string& text) {
  return InRange(text, kAudioBitRateRange);
}

// Pick-only parameters always pass here; a frame size passes when it is valid or can be corrected.
bool ValidTypedValue(TProfileParameter parameter, const std::string& text) {
  switch (parameter) {
    case ppVideoSize:
      return CheckFrameSize(text).Result != vcInvalid;
    case ppVideoBitRate:
      return ValidVideoBitRate(text);
    case ppSampleRate:
      return ValidSampleRate(text);
    case ppAudioBitRate:
      return ValidAudioBitRate(text);
    default:
      return true;
  }
}

// E.g. 3 entries give 1, one entry gives 0 and none gives -1.
int FallbackPosition(int entryCount) {
  if (entryCount > 1) return 1;
  return entryCount == 1 ? 0 : -1;
}

// Looks at the whole text, not the caret. An empty box takes any key, and once an 'x' is present
// only digits and backspace pass, so a second 'x' is refused.
bool FrameSizeKeyAccepted(const std::string& text, char key) {
  if (text.empty()) return true;
  if (text.find('x') != std::string::npos) return DigitOrBackspace(key);
  return DigitOrBackspace(key) || key == 'x';
}

bool NumberKeyAccepted(char key) {
  return DigitOrBackspace(key);
}

}  // namespace marten
