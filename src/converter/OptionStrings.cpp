/*
 * Turns option strings into lower-cased key/value lines, and builds two things from them: the
 * container and demuxer parameters an input is probed with, and the ordered defaults list of an
 * output. InputOpeningOf and the TDefaultsList constructor both read their lines through
 * ParseOptionString. Slot relies on the constructor having added every "def_" entry before any
 * line is read.
 */
#include "converter/OptionStrings.h"

#include <algorithm>

#include "codec/CodecUtils.h"

namespace marten {
namespace {

// Keys whose lines feed the defaults list; "vfilters" is kept under "vf".
constexpr const char* kDefaultKeys[] = {"acodec", "vcodec", "scodec", "apre",
                                        "vpre",   "spre",   "s",      "vf"};

}  // namespace

std::vector<TOptionLine> ParseOptionString(const std::string& text) {
  std::vector<TOptionLine> lines;
  for (const std::string& line : SplitLines(Trim(text), "<CRLF>")) {
    const size_t eq = line.find('=');
    // A line without "=" is kept as a key with an empty value. Only the first "=" splits, so
    // "Vf=a=b" gives key "vf" and value "a=b".
    if (eq == std::string::npos)
      lines.push_back({LowerCase(line), ""});
    else
      lines.push_back({LowerCase(line.substr(0, eq)), line.substr(eq + 1)});
  }
  return lines;
}

TInputOpening InputOpeningOf(const std::string& optionLines) {
  static const std::pair<const char*, const char*> kParameters[] = {
      {"s", "video_size"},   {"pix_fmt", "pixel_format"}, {"r", "framerate"},
      {"ar", "sample_rate"}, {"ac", "ch_layout"},
  };
  TInputOpening opening;
  for (const TOptionLine& line : ParseOptionString(optionLines)) {
    // A later "f" line overwrites an earlier one, while parameter keys append one pair per line,
    // duplicates included.
    if (line.key == "f") opening.FormatName = line.value;
    for (const auto& [key, parameter] : kParameters) {
      if (line.key != key) continue;
      // A channel count is the default layout of that many channels.
      opening.Parameters.emplace_back(parameter, line.key == "ac" ? line.value + "c" : line.value);
    }
  }
  return opening;
}

TDefaultsList::TDefaultsList(const TOutputOptions& options) {
  for (const char* key : kDefaultKeys) entries_.emplace_back(std::string("def_") + key, "");
  Slot("def_acodec") = options.AudioCodec;
  Slot("def_vcodec") = options.VideoCodec;
  Slot("def_scodec") = options.SubtitleCodec;
  Slot("def_apre") = options.AudioPreset;
  Slot("def_vpre") = options.VideoPreset;
  Slot("def_spre") = options.SubtitlePreset;
  Slot("def_s") = options.FrameSize;
  Slot("def_vf") = options.VideoFilters;

  for (const TOptionLine& line : ParseOptionString(options.ExtOptions)) {
    const std::string key = line.key == "vfilters" ? "vf" : line.key;
    // Lines with an empty value or another key are skipped. The record's own field wins: a line
    // fills its "def_" slot only while that slot is still empty, yet every accepted line is also
    // appended under its bare key. For example, an empty VideoCodec and "VCodec=x" give def_vcodec
    // "x" and a trailing ("vcodec", "x").
    if (line.value.empty() || std::find(std::begin(kDefaultKeys), std::end(kDefaultKeys), key) ==
                                  std::end(kDefaultKeys)) {
      continue;
    }
    std::string& def = Slot("def_" + key);
    if (def.empty()) def = line.value;
    entries_.emplace_back(key, line.value);
  }
}

std::string& TDefaultsList::Slot(const std::string& name) {
  // The search result is dereferenced unchecked, so the name must already be in the list; the
  // constructor passes only "def_" names it added first.
  return std::find_if(entries_.begin(), entries_.end(),
                      [&](const auto& e) { return e.first == name; })
      ->second;
}

std::string TDefaultsList::Value(const std::string& name) const {
  for (const auto& [n, v] : entries_) {
    if (n == name) return v;
  }
  return {};
}

bool TDefaultsList::Take(const std::string& name, std::string& value) {
  const auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const auto& e) { return e.first == name; });
  if (it == entries_.end()) return false;
  value = it->second;
  // Only the first match is removed, so two "vf" lines come out of successive Take calls in their
  // order.
  entries_.erase(it);
  return true;
}

}  // namespace marten
