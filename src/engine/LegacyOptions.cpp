/*
 * Translates option names of the classic codec library into what current encoders take. The bits
 * named in flags, flags2 and partitions become encoder-private options, and me_method, directpred
 * and cqp map to private option names. TranslateLegacyOption dispatches by name and works on a
 * copy of the caller's flag state. It writes that copy back only when the option is both handled
 * and valid, so a rejected value leaves the bits set by earlier relative terms as they were.
 * SplitFlagTerms breaks a value such as "+a-b" into signed terms, and ApplyTerm applies each one
 * to a bit mask.
 */
#include "engine/LegacyOptions.h"

#include <cstdlib>
#include <cstring>

#include "codec/CodecUtils.h"

namespace marten {
namespace {

struct TBitName {
  const char* name;
  uint32_t bit;
};

// The bits here must match the ones TranslateFlags tests when it lists the flags2 private options.
constexpr TBitName kFlags2Bits[] = {
    {"bpyramid", 0x10}, {"wpred", 0x20},      {"mixed_refs", 0x40},
    {"dct8x8", 0x80},   {"fastpskip", 0x100}, {"mbtree", 0x40000},
};

constexpr TBitName kPartitionBits[] = {
    {"parti4x4", 0x001}, {"parti8x8", 0x002}, {"partp4x4", 0x010},
    {"partp8x8", 0x020}, {"partb8x8", 0x100},
};

// Exact-name linear search; null when the term is not in the table.
template <size_t N>
const TBitName* FindBit(const TBitName (&table)[N], const std::string& name) {
  for (const TBitName& b : table) {
    if (name == b.name) return &b;
  }
  return nullptr;
}

// A bare term (sign 0) replaces the whole mask with its bit, so "dct8x8" alone leaves only 0x80
// set.
void ApplyTerm(uint32_t& bits, char sign, uint32_t bit) {
  if (sign == '+')
    bits |= bit;
  else if (sign == '-')
    bits &= ~bit;
  else
    bits = bit;
}

// Terms {'+',"qpel"} and {'-',"gmc"} give "+qpel-gmc"; a bare term is written without a sign.
std::string JoinTerms(const std::vector<TFlagTerm>& terms) {
  std::string out;
  for (const TFlagTerm& t : terms) {
    if (t.sign) out += t.sign;
    out += t.text;
  }
  return out;
}

std::string Bool01(bool on) {
  return on ? "1" : "0";
}

// Only a wholly decimal text counts: "12" gives true, while "12x" and an empty text give false.
bool ParseStrictInt(const std::string& text, long& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtol(text.c_str(), &end, 10);
  return *end == 0;
}

// Classic motion estimation methods, by name and number, and what the current encoders take.
struct TMeMethod {
  const char* name;
  int number;
  const char* x264;  // libx264 "motion-est"
  const char* mpeg;  // MPEG encoders "motion_est"; null: approximated by epzs
};

// Some names share a number (full and esa are 2, epzs and dia are 5), so a numeric lookup finds
// the first one listed.
constexpr TMeMethod kMeMethods[] = {
    {"zero", 1, "hex", "zero"}, {"full", 2, "esa", nullptr},  {"esa", 2, "esa", nullptr},
    {"log", 3, "hex", nullptr}, {"phods", 4, "hex", nullptr}, {"epzs", 5, "dia", "epzs"},
    {"dia", 5, "dia", "epzs"},  {"x1", 6, "hex", "xone"},     {"hex", 7, "hex", nullptr},
    {"umh", 8, "umh", nullptr}, {"iter", 9, "hex", nullptr},  {"tesa", 10, "tesa", nullptr},
};

const TMeMethod* FindMeMethod(const std::string& value) {
  long number = 0;
  const bool numeric = ParseStrictInt(value, number);
  for (const TMeMethod& m : kMeMethods) {
    // A value that parses as an integer matches by number only, so "5" finds epzs.
    if (numeric ? m.number == number : value == m.name) return &m;
  }
  return nullptr;
}

// flags and flags2: the classic bits go to private options, the rest stays a flags value.
void TranslateFlags(const std::string& name, const std::string& value, TLegacyFlagState& state,
                    TLegacyTranslation& t) {
  // Terms that are not classic bits are collected here and passed on unchanged as the flags value.
  std::vector<TFlagTerm> rest;
  bool scanOffsetSeen = false;
  for (const TFlagTerm& term : SplitFlagTerms(value)) {
    if (name == "flags2") {
      if (const TBitName* b = FindBit(kFlags2Bits, term.text)) {
        ApplyTerm(state.flags2, term.sign, b->bit);
        continue;
      }
    } else if (term.text == "scan_offset") {
      // A '-' sign turns scan_offset off; '+' or a bare term turns it on.
      state.scanOffset = term.sign != '-';
      scanOffsetSeen = true;
      continue;
    }
    rest.push_back(term);
  }
  if (!rest.empty()) {
    t.globalName = name;
    t.globalValue = JoinTerms(rest);
  }
  if (name == "flags2") {
    // A clear bit meant "off" to the classic encoder, so every bit is stated.
    const uint32_t b = state.flags2;
    t.privateOptions = {
        {"b-pyramid", (b & 0x10) ? "normal" : "none", ""},
        {"weightb", Bool01(b & 0x20), ""},
        {"mixed-refs", Bool01(b & 0x40), ""},
        {"8x8dct", Bool01(b & 0x80), ""},
        {"fast-pskip", Bool01(b & 0x100), ""},
        {"mbtree", Bool01(b & 0x40000), ""},
    };
  } else if (scanOffsetSeen) {
    t.privateOptions = {{"scan_offset", Bool01(state.scanOffset), ""}};
  }
}

// Any unknown term makes the whole option invalid and returns before privateOptions is set.
void TranslatePartitions(const std::string& value, TLegacyFlagState& state, TLegacyTranslation& t) {
  for (const TFlagTerm& term : SplitFlagTerms(value)) {
    const TBitName* b = FindBit(kPartitionBits, term.text);
    if (!b) {
      t.valid = false;
      return;
    }
    ApplyTerm(state.partitions, term.sign, b->bit);
  }
  // Listed by name: the encoder matches substrings of the text.
  static constexpr TBitName kNames[] = {
      {"i4x4", 0x001}, {"i8x8", 0x002}, {"p4x4", 0x010}, {"p8x8", 0x020}, {"b8x8", 0x100}};
  std::string list;
  for (const TBitName& n : kNames) {
    if (!(state.partitions & n.bit)) continue;
    if (!list.empty()) list += ',';
    list += n.name;
  }
  // Partition bits 0x001 and 0x020 give "i4x4,p8x8"; when no bit is set the value is "none".
  t.privateOptions = {{"partitions", list.empty() ? "none" : list, ""}};
}

}  // namespace

// Each term runs up to the next '+' or '-'. So "a+b" gives {0,"a"},{'+',"b"}, and a lone trailing
// "+" gives a term with empty text.
std::vector<TFlagTerm> SplitFlagTerms(const std::string& value) {
  std::vector<TFlagTerm> terms;
  size_t i = 0;
  while (i < value.size()) {
    TFlagTerm term;
    if (value[i] == '+' || value[i] == '-') term.sign = value[i++];
    const size_t end = value.find_first_of("+-", i);
    term.text = value.substr(i, end == std::string::npos ? std::string::npos : end - i);
    i = end == std::string::npos ? value.size() : end;
    terms.push_back(term);
  }
  return terms;
}

TLegacyTranslation TranslateLegacyOption(const std::string& name, const std::string& value,
                                         TLegacyFlagState& state) {
  TLegacyTranslation t;
  // The terms are evaluated against a copy, so that a failed option cannot change the caller's
  // bits.
  TLegacyFlagState next = state;
  if (name == "flags" || name == "flags2") {
    t.handled = true;
    TranslateFlags(name, value, next, t);
  } else if (name == "partitions") {
    t.handled = true;
    TranslatePartitions(value, next, t);
  } else if (name == "me_method") {
    t.handled = true;
    const TMeMethod* m = FindMeMethod(value);
    if (!m) {
      t.valid = false;
    } else {
      // An MPEG method with no equivalent falls back to epzs, and its note is the warning to log.
      t.privateOptions = {
          {"motion-est", m->x264, ""},
          {"motion_est", m->mpeg ? m->mpeg : "epzs",
           m->mpeg ? ""
                   : Format("me_method %s is not available for this encoder, using epzs",
                            value.c_str())},
      };
    }
  } else if (name == "directpred") {
    t.handled = true;
    long v = 0;
    // Only 0 to 3 are accepted; the value is passed on as the text given.
    t.valid = ParseStrictInt(value, v) && v >= 0 && v <= 3;
    if (t.valid) t.privateOptions = {{"direct-pred", value, ""}};
  } else if (name == "cqp") {
    t.handled = true;
    long v = 0;
    // Here -1 is accepted but adds no option.
    t.valid = ParseStrictInt(value, v) && v >= -1;
    // -1 was "not set".
    if (t.valid && v >= 0) t.privateOptions = {{"qp", value, ""}};
  }
  // The state is committed only for a handled option whose value was understood.
  if (t.handled && t.valid) state = next;
  return t;
}

}  // namespace marten
