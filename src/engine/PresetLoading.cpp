// LoadPreset: a built-in preset or a preset file applied line by line.
#include "codec/CodecUtils.h"
#include "base/FileReading.h"
#include "engine/Presets.h"
#include "engine/TranscodeJob.h"

namespace marten {
namespace {

// Preset files are a few lines; a larger file is no preset.
constexpr int64_t kMaxPresetBytes = 1 << 20;

}  // namespace

void TCustomTranscodeJob::LoadPreset(const std::string& kind, const std::string& name) {
  if (name.empty()) return;
  const char k = kind.empty() ? 0 : kind[0];
  std::string displayName = name;
  const TBuiltinPreset* preset = nullptr;
  if (k != 'f') {
    preset = FindBuiltinPreset(name);
    if (!preset) {
      const auto& codec = options_.codec;
      const std::string* prefix = nullptr;
      if (k == 'v' && !codec[skVideo].name.empty())
        prefix = &codec[skVideo].name;
      else if (k == 'a' && !codec[skAudio].name.empty())
        prefix = &codec[skAudio].name;
      else if (!codec[skSubtitle].name.empty())
        prefix = &codec[skSubtitle].name;
      if (prefix) {
        displayName = *prefix + "-" + name;
        preset = FindBuiltinPreset(displayName);
      }
    }
  }

  std::string text;
  if (preset) {
    text = preset->text;
  } else {
    // Only a regular file: a pipe in its place would wait for a writer for ever.
    std::optional<std::string> content = ReadRegularFile(name, kMaxPresetBytes);
    if (!content) throw EngineException(Format("Preset \"%s\" not found", name.c_str()));
    text = std::move(*content);
  }

  for (const std::string& line : PresetLines(text)) {
    const size_t eq = line.find('=');
    const std::string key = eq == std::string::npos ? line : line.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    if (key.empty() || value.empty()) {
      throw EngineException(
          Format("%s: Invalid syntax: \"%s\"", displayName.c_str(), line.c_str()));
    }
    if (SameText(key, "vcodec")) {
      SetCodecChoice(skVideo, value);
    } else if (SameText(key, "acodec")) {
      SetCodecChoice(skAudio, value);
    } else if (SameText(key, "scodec")) {
      SetCodecChoice(skSubtitle, value);
    } else if (!SetGenericOption(key, value)) {
      throw EngineException(
          Format("%s: Invalid option or argument: \"%s\", parsed as \"%s\" = \"%s\"",
                 displayName.c_str(), line.c_str(), key.c_str(), value.c_str()));
    }
  }
}

}  // namespace marten
