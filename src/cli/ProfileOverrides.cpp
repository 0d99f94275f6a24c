#include "cli/ProfileOverrides.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "codec/CodecUtils.h"
#include "profiles/ChoiceSettings.h"
#include "profiles/TextValues.h"

namespace marten {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAsSource = "as source";

// A catalogue choice list; none for "null", and for an empty text where the catalogue says an
// empty value means "no list".
std::optional<std::vector<std::string>> ChoiceList(const TIniFile& catalogue,
                                                   const std::string& section, const char* key,
                                                   bool emptyMeansNone) {
  const std::string text = catalogue.ReadString(section, key, "null");
  if (text == "null" || (emptyMeansNone && text.empty())) return std::nullopt;
  return SplitChoiceList(text);
}

int Position(const std::vector<std::string>& list, const std::string& entry) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] == entry) return static_cast<int>(i);
  }
  return -1;
}

std::string Offered(const std::vector<std::string>& list) {
  std::string text;
  for (const auto& e : list) text += (text.empty() ? "" : ", ") + e;
  return text.empty() ? "nothing" : text;
}

// Collects the changes and the first refusal.
class TOverrideWriter {
 public:
  TOverrideWriter(const TIniFile& catalogue, const std::string& section)
      : catalogue_(catalogue), section_(section) {}

  std::optional<std::vector<std::string>> List(const char* key, bool emptyMeansNone) const {
    return ChoiceList(catalogue_, section_, key, emptyMeansNone);
  }

  void Set(const std::string& key, const std::string& value) {
    for (auto& change : result_.Changes) {
      if (change.Key == key) {
        change.Value = value;
        return;
      }
    }
    result_.Changes.push_back({key, value});
  }
  // "para" + name and its position "i" + name.
  void SetChoice(const std::string& name, const std::string& value, int position) {
    Set("i" + name, std::to_string(position));
    Set("para" + name, value);
  }
  void Refuse(const std::string& text) {
    if (result_.Error.empty()) result_.Error = text;
  }
  TOverrideResult Result() const { return result_; }

 private:
  const TIniFile& catalogue_;
  const std::string& section_;
  TOverrideResult result_;
};

// A typed value of an editable box: kept as typed, with its position when it is an entry.
void Typed(TOverrideWriter& w, const std::optional<std::string>& value, const char* name,
           const std::optional<std::vector<std::string>>& list) {
  if (!value) return;
  w.SetChoice(name, *value, list ? Position(*list, *value) : -1);
}

// A pick-only box: the value must be one of the entries (numbers compared by value).
void Picked(TOverrideWriter& w, const std::optional<std::string>& value, const char* name,
            const std::vector<std::string>& list, const char* option) {
  if (!value) return;
  const auto wanted = ParseNumber(*value);
  for (size_t i = 0; i < list.size(); ++i) {
    const auto entry = ParseNumber(list[i]);
    if (list[i] == *value || (wanted && entry && *wanted == *entry)) {
      w.SetChoice(name, list[i], static_cast<int>(i));
      return;
    }
  }
  w.Refuse(Format("%s %s: the profile offers %s", option, value->c_str(), Offered(list).c_str()));
}

// An encoder by its display name or by the engine name the display name stands for; gives the
// engine name written.
std::optional<std::string> Encoder(TOverrideWriter& w, const std::optional<std::string>& value,
                                   const char* name, const std::vector<std::string>& list,
                                   const char* option,
                                   std::optional<std::string> (*setting)(const std::string&)) {
  if (!value) return std::nullopt;
  for (size_t i = 0; i < list.size(); ++i) {
    const auto engineName = setting(list[i]);
    if (!engineName) continue;
    if (SameText(list[i], *value) || SameText(*engineName, *value)) {
      w.SetChoice(name, *engineName, static_cast<int>(i));
      return engineName;
    }
  }
  w.Refuse(Format("%s %s: the profile offers %s", option, value->c_str(), Offered(list).c_str()));
  return std::nullopt;
}

}  // namespace

TOverrideResult OverrideSettings(const TIniFile& catalogue, const std::string& section,
                                 const TProfileOverrides& o) {
  TOverrideWriter w(catalogue, section);
  const auto videoEncoders = w.List("VideoEncoder", true);
  const auto audioEncoders = w.List("AudioEncoder", true);
  const bool video = videoEncoders && !videoEncoders->empty();
  const bool audio = audioEncoders && !audioEncoders->empty();
  if (!video && (o.Size || o.VideoBitRate || o.FrameRate || o.VideoCodec || o.Fit)) {
    w.Refuse(
        "the profile has no video: --size, --video-bitrate, --frame-rate, --video-codec and "
        "--fit do not apply");
  }
  if (!audio && (o.SampleRate || o.Channels || o.AudioBitRate || o.VolumePercent || o.AudioCodec)) {
    w.Refuse("the profile has no sound parameters to change");
  }
  if (video) {
    Typed(w, o.Size, "VideoSize", w.List("VideoSize", false));
    Typed(w, o.VideoBitRate, "VideoBitRate", w.List("VideoBitRate", false));
    Picked(w, o.FrameRate, "FrameRate",
           w.List("FrameRate", false).value_or(std::vector<std::string>{}), "--frame-rate");
    if (o.Fit) w.Set("paraZoom", *o.Fit);
    Encoder(w, o.VideoCodec, "VideoEncoder", *videoEncoders, "--video-codec", VideoEncoderSetting);
  }
  if (audio) {
    Typed(w, o.SampleRate, "SampleRate", w.List("SampleRate", true));
    const auto audioBitRates = w.List("AudioBitRate", true);
    if (o.AudioBitRate && !(audioBitRates && !audioBitRates->empty())) {
      w.Refuse("the profile offers no audio bit rate");
    }
    Typed(w, o.AudioBitRate, "AudioBitRate", audioBitRates);
    if (o.Channels) {
      const auto list = w.List("Channel", true).value_or(std::vector<std::string>{});
      bool found = false;
      for (size_t i = 0; i < list.size() && !found; ++i) {
        if (ChannelSetting(list[i]) == *o.Channels) {
          w.SetChoice("Channel", *o.Channels, static_cast<int>(i));
          found = true;
        }
      }
      if (!found) {
        w.Refuse("--channels " + *o.Channels + ": the profile offers " + Offered(list));
      }
    }
    if (o.VolumePercent) {
      const auto list = w.List("Volume", true).value_or(std::vector<std::string>{});
      bool found = false;
      for (size_t i = 0; i < list.size() && !found; ++i) {
        const std::string& e = list[i];
        const auto percent = e.empty() ? std::nullopt : ParseInteger(e.substr(0, e.size() - 1));
        const auto setting = VolumeSetting(e);
        if (percent == *o.VolumePercent && setting) {
          w.SetChoice("Volume", *setting, static_cast<int>(i));
          found = true;
        }
      }
      if (!found) {
        w.Refuse(
            Format("--volume %d: the profile offers %s", *o.VolumePercent, Offered(list).c_str()));
      }
    }
    const auto audioCodec = Encoder(w, o.AudioCodec, "AudioEncoder", *audioEncoders,
                                    "--audio-codec", AudioEncoderSetting);
    // GSM exists only as 8 kHz mono; the dialog forces both with it.
    if (audioCodec == "libgsm") {
      w.Set("paraSampleRate", "8000");
      w.Set("paraChannel", "1");
    }
  }
  return w.Result();
}

bool WriteProfileSettings(TIniFile& settings, const TIniFile& delivered, const std::string& section,
                          const std::vector<TSettingChange>& changes) {
  if (changes.empty()) return true;
  if (!settings.SectionExists(section)) {
    for (const auto& [key, value] : delivered.ReadSection(section)) {
      if (!settings.WriteString(section, key, value)) return false;
    }
  }
  for (const auto& change : changes) {
    if (!settings.WriteString(section, change.Key, change.Value)) return false;
  }
  return true;
}

TRunSettings::~TRunSettings() {
  if (folder_.empty()) return;
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

bool TRunSettings::Open(const TGlobalObject& user, std::string& error) {
  std::string pattern = (fs::temp_directory_path() / "marten-convert-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    error = "cannot make a temporary folder for the run's settings";
    return false;
  }
  folder_ = pattern;
  global_ = user;
  const std::string copy = folder_ + "/" + fs::path(user.SettingsFile()).filename().string();
  std::error_code ec;
  if (fs::exists(user.SettingsFile(), ec)) {
    fs::copy_file(user.SettingsFile(), copy, ec);
  } else {
    std::ofstream(copy).flush();  // reads as the user's missing file does: no keys
  }
  if (ec || !fs::exists(copy)) {
    error = "cannot copy the settings file " + user.SettingsFile();
    return false;
  }
  global_.SetSettingsFile(copy);
  return true;
}

}  // namespace marten
