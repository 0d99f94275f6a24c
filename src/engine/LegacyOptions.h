// Option names of the classic codec library that FFmpeg 5.1 no longer knows as codec parameters:
// flag bits that became encoder-private options (libx264, the MPEG encoders) and renamed options.
// The translation is pure; the relative flag terms ("+a-b") evaluate against a state the caller
// keeps and commits only when the whole option was accepted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace marten {

// One encoder-private option; note is a warning to log when an encoder takes it.
struct TPrivateOption {
  std::string name;
  std::string value;
  std::string note;
};

// Classic flag bits kept across options, so that relative terms work as they used to.
struct TLegacyFlagState {
  // Classic flags2 bits. The classic default had fast P-skip and macroblock tree on.
  uint32_t flags2 = 0x100 | 0x40000;
  uint32_t partitions = 0;
  bool scanOffset = false;
};

struct TLegacyTranslation {
  bool handled = false;  // false: not a legacy name, use it as it is
  bool valid = true;     // false: the value is not understood
  // The part FFmpeg 5.1 still knows as a codec parameter; empty name when nothing is left.
  std::string globalName;
  std::string globalValue;
  std::vector<TPrivateOption> privateOptions;  // for video encoders
};

TLegacyTranslation TranslateLegacyOption(const std::string& name, const std::string& value,
                                         TLegacyFlagState& state);

// A flags value split into terms: sign '+', '-' or 0 for a bare term, and the term text.
struct TFlagTerm {
  char sign = 0;
  std::string text;
};
std::vector<TFlagTerm> SplitFlagTerms(const std::string& value);

}  // namespace marten
