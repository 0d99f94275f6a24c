// Option strings: "key=value" lines joined by line breaks or by the literal "<CRLF>", and the
// defaults list SetOutputFile builds from an output record and its option string.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "converter/OptionRecords.h"

namespace marten {

struct TOptionLine {
  std::string key;  // lower case
  std::string value;
  bool operator==(const TOptionLine&) const = default;
};

// Every line in order, empty ones included (empty key and value); the key is cut at the first
// "=" and lower-cased, the value is kept as it stands.
std::vector<TOptionLine> ParseOptionString(const std::string& text);

// How a file is first read (by the probe) so that it opens as the task's input lines will open
// it: the container they force and the opening parameters the engine gives the demuxer for
// them ("s" as "video_size", ...), so that a raw picture or sound file can be probed at all.
struct TInputOpening {
  std::string FormatName;  // "f"; empty: detected
  std::vector<std::pair<std::string, std::string>> Parameters;
};
TInputOpening InputOpeningOf(const std::string& optionLines);

// Names and values in order: the eight "def_" entries, then the option-string lines that name a
// codec, a preset, a frame size or a filter chain.
class TDefaultsList {
 public:
  TDefaultsList() = default;
  explicit TDefaultsList(const TOutputOptions& options);

  // The value of the first entry with this exact name, or "".
  std::string Value(const std::string& name) const;
  // Takes the first entry with this exact name out of the list; false when there is none.
  bool Take(const std::string& name, std::string& value);

  const std::vector<std::pair<std::string, std::string>>& Entries() const { return entries_; }

 private:
  std::string& Slot(const std::string& name);

  std::vector<std::pair<std::string, std::string>> entries_;
};

}  // namespace marten
