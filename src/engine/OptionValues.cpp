/*
 * Turns job option texts into values: integers, floats, times, stream and metadata maps, aspect
 * ratios, quantizer matrices, codec tags, rate-control overrides and the vstats file name. The
 * throwing parsers raise EngineException quoting the text, while the map parsers share
 * ReadNumberAndSeparator, which never fails and reads 0 where no number stands. None of the
 * functions keeps state between calls.
 */
#include "engine/OptionValues.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codec/CodecUtils.h"
#include "codec/FFmpeg.h"
#include "engine/EngineException.h"

namespace marten {
namespace {

// strtol in C notation, then one separator of any kind.
long ReadNumberAndSeparator(const char*& p) {
  char* end = nullptr;
  // Base 0 accepts sign, 0x hex and leading-0 octal; with no digits, end stays at p and the value
  // is 0.
  const long v = std::strtol(p, &end, 0);
  p = end;
  // Skips exactly one character of any kind unless at the end, so "0.1:0.2" reads 0, 1, 0, 2,
  // while "x" reads 0 and consumes the "x".
  if (*p) ++p;
  return v;
}

}  // namespace

int ParseIntValue(const std::string& text) {
  // ParseInteger signals failure as an empty optional, turned into the exception here.
  const std::optional<int> value = ParseInteger(text);
  if (!value) throw EngineException(Format("'%s' is not a valid integer value", text.c_str()));
  return *value;
}

int64_t ParseInt64Value(const std::string& text) {
  const std::optional<int64_t> value = ParseInteger64(text);
  if (!value) throw EngineException(Format("'%s' is not a valid integer value", text.c_str()));
  return *value;
}

float ParseFloatValue(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // errno is cleared so ERANGE below reflects this strtod call only.
  errno = 0;
  const double v = std::strtod(begin, &end);
  // The whole text must be consumed: "1.5x" and " " fail, and so do overflow, "inf" and "nan".
  if (text.empty() || end != begin + text.size() || errno == ERANGE || !std::isfinite(v)) {
    throw EngineException(Format("'%s' is not a valid floating point value", text.c_str()));
  }
  return static_cast<float>(v);
}

int64_t ParseTimeValue(const std::string& optionName, const std::string& value, bool isDate) {
  int64_t us = 0;
  // av_parse_time reads a duration when its last argument is 1 and a date when 0; the result is in
  // microseconds.
  if (av_parse_time(&us, value.c_str(), isDate ? 0 : 1) < 0) {
    throw EngineException(Format("Invalid %s specification for %s: %s",
                                 isDate ? "date" : "duration", optionName.c_str(), value.c_str()));
  }
  return us;
}

TStreamMap ParseStreamMap(const std::string& value) {
  const char* p = value.c_str();
  TStreamMap m;
  m.file = static_cast<int>(ReadNumberAndSeparator(p));
  m.stream = static_cast<int>(ReadNumberAndSeparator(p));
  // Anything left after the first pair starts a sync pair: "0.1:0.2" gives stream 0.1 synced to
  // 0.2, and "0.1" syncs to itself.
  if (*p) {
    m.syncFile = static_cast<int>(ReadNumberAndSeparator(p));
    m.syncStream = static_cast<int>(ReadNumberAndSeparator(p));
  } else {
    m.syncFile = m.file;
    m.syncStream = m.stream;
  }
  return m;
}

TMetaDataMap ParseMetaDataMap(const std::string& value) {
  const char* p = value.c_str();
  TMetaDataMap m;
  // Output file first, input file second: "1:0" maps input 0 to output 1.
  m.outFile = static_cast<int>(ReadNumberAndSeparator(p));
  m.inFile = static_cast<int>(ReadNumberAndSeparator(p));
  return m;
}

std::pair<long, double> ParseStreamScale(const std::string& value) {
  const char* p = value.c_str();
  const long index = ReadNumberAndSeparator(p);
  // "1:0.5" gives {1, 0.5}; a missing or unreadable scale reads 0.
  return {index, std::strtod(p, nullptr)};
}

double ParseAspectValue(const std::string& value) {
  const size_t colon = value.find(':');
  if (colon != std::string::npos) {
    const int w = std::atoi(value.substr(0, colon).c_str());
    // Worked example: "16:9" gives 16/9 ≈ 1.778; "4:0" gives 0, and non-numeric parts read 0
    // through atoi.
    const int h = std::atoi(value.substr(colon + 1).c_str());
    return h > 0 ? static_cast<double>(w) / h : 0.0;
  }
  return std::strtod(value.c_str(), nullptr);
}

TQuantMatrix ParseMatrix(const std::string& text) {
  TQuantMatrix m{};
  const char* p = text.c_str();
  for (int i = 0; i < 64; ++i) {
    // Each piece is read in base 10 and truncated to 16 bits.
    m[i] = static_cast<uint16_t>(std::strtol(p, nullptr, 10));
    // After the 64th coefficient no comma is sought, so text beyond it is ignored.
    if (i == 63) break;
    p = std::strchr(p, ',');
    if (!p)
      throw EngineException(Format("Syntax error in matrix \"%s\" at coeff %d", text.c_str(), i));
    ++p;
  }
  return m;
}

uint32_t ParseCodecTag(const std::string& value, const char* kindWord) {
  if (value.size() != 4)
    throw EngineException(Format("%s tag parameter must be 4 chars", kindWord));
  // The first character lands in the lowest byte, so "avc1" puts 'a' in bits 0–7; the last byte is
  // widened to 32 bits before shifting so it cannot reach the sign bit of int.
  return static_cast<uint8_t>(value[0]) | static_cast<uint8_t>(value[1]) << 8 |
         static_cast<uint8_t>(value[2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(value[3])) << 24;
}

std::string BitstreamFilterName(const std::string& value) {
  const size_t eq = value.find('=');
  // "=x" keeps the whole text because its "=" stands at position 0.
  return eq != std::string::npos && eq >= 1 ? value.substr(0, eq) : value;
}

std::vector<RcOverride> ParseRcOverride(const std::string& text) {
  std::vector<RcOverride> entries;
  const char* p = text.c_str();
  while (p) {
    int start = 0, end = 0, q = 0;
    // Empty text or a trailing "/" leaves a piece without three integers and throws.
    if (std::sscanf(p, "%d,%d,%d", &start, &end, &q) != 3) {
      throw EngineException("error parsing rc_override");
    }
    RcOverride e{};
    e.start_frame = start;
    e.end_frame = end;
    e.qscale = q > 0 ? q : 0;
    // Worked example: "0,100,5/101,200,-50" gives qscale 5 with factor 1.0, then qscale 0 with
    // factor 0.5.
    e.quality_factor = q > 0 ? 1.0f : -q / 100.0f;
    entries.push_back(e);
    p = std::strchr(p, '/');
    if (p) ++p;
  }
  return entries;
}

std::string VstatsFileName(const std::string& folder, int hour, int minute, int second) {
  // Example: folder "out/" at 09:05:03 gives "out/vstats_090503.log"; no separator is inserted.
  return Format("%svstats_%02d%02d%02d.log", folder.c_str(), hour, minute, second);
}

}  // namespace marten
