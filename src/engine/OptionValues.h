// Value forms of job options, as pure functions. The throwing ones raise EngineException with
// the option texts of the job.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "codec/FFmpeg.h"
#include "engine/JobOptions.h"

namespace marten {

// Decimal integer text (optional sign); "'%s' is not a valid integer value" otherwise.
int ParseIntValue(const std::string& text);
int64_t ParseInt64Value(const std::string& text);
// Decimal number text; "'%s' is not a valid floating point value" otherwise.
float ParseFloatValue(const std::string& text);
// "0" is false, every other text (the empty one too) is true.
inline bool ParseBoolValue(const std::string& text) {
  return text != "0";
}
// A duration ("[-][HH:]MM:SS[.m...]" or seconds) or, with isDate, a date; microseconds.
// "Invalid %s specification for %s: %s" ("duration" or "date", option name, value) otherwise.
int64_t ParseTimeValue(const std::string& optionName, const std::string& value, bool isDate);

// "F.S" or "F.S:G.T": numbers in C notation (sign, 0x hex, leading-0 octal), each followed by
// one separator of any kind; without the second pair the sync stream is the stream itself.
TStreamMap ParseStreamMap(const std::string& value);
// "O:I".
TMetaDataMap ParseMetaDataMap(const std::string& value);
// "S:x": stream index (C notation) and scale; the index is not range-checked here.
std::pair<long, double> ParseStreamScale(const std::string& value);

// "W:H" (W/H when H > 0, else 0; invalid parts read 0) or a number (0 when invalid).
double ParseAspectValue(const std::string& value);

// 64 comma-separated coefficients; a piece that does not start with a number reads 0.
// "Syntax error in matrix \"%s\" at coeff %d" when the commas run out before the 64th.
TQuantMatrix ParseMatrix(const std::string& text);

// Four characters, the first in the lowest byte; "<kind> tag parameter must be 4 chars"
// otherwise, kind being "video", "audio" or "subtitle".
uint32_t ParseCodecTag(const std::string& value, const char* kindWord);

// The filter name of a bitstream filter value: the text before its first "=" when that "=" is
// not the first character, else the whole text.
std::string BitstreamFilterName(const std::string& value);

// "start,end,q" entries separated by "/": q > 0 is a quantizer, q <= 0 a quality factor of
// -q / 100. "error parsing rc_override" for a malformed entry.
std::vector<RcOverride> ParseRcOverride(const std::string& text);

// "%svstats_%s.log" with the folder (ending in "/") and the local time as hhnnss.
std::string VstatsFileName(const std::string& folder, int hour, int minute, int second);

}  // namespace marten
