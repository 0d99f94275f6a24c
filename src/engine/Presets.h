// The built-in presets: named lists of key=value lines for libx264, and the reading of preset
// texts (built-in or from a file).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace marten {

struct TBuiltinPreset {
  std::string name;
  std::string text;  // key=value lines separated by line feeds
};

// All 40 rows, in table order.
const std::vector<TBuiltinPreset>& BuiltinPresets();
// Looked up without regard to letter case; null when absent.
const TBuiltinPreset* FindBuiltinPreset(const std::string& name);

// The lines of a preset text: trimmed as a whole, line breaks normalised, each line trimmed,
// empty lines left out.
std::vector<std::string> PresetLines(const std::string& text);

}  // namespace marten
