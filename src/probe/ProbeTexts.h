// The pieces of the probe's information text, as pure functions of values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec/FFmpeg.h"

namespace marten {

// "%d Byte" up to 1024 bytes, then "%.2f KB", "%.2f MB", "%.2f GB".
std::string FileSizeText(int64_t bytes);
// "hh:mm:ss.mmm", or "N/A" for no value or a negative one.
std::string DurationText(int64_t durationUs);
// Whole seconds and the microsecond remainder: "%d.%.6d" (with a sign when negative).
std::string StartTimeText(int64_t timeUs);
// ", 29.97 fps", ", 25 fps", ", 90k tbn": two decimals unless the value is whole, thousands as k.
std::string RateText(double value, const char* name);
// ID3v2 frame names turned into metadata names; anything else unchanged.
std::string MetadataKeyName(const std::string& key);
// "%sMetadata:" and "%s  %-16s: %s" lines; nothing when only "language" (or nothing) is there.
std::vector<std::string> MetadataBlock(const AVDictionary* metadata, const std::string& prefix);
// The four characters of a codec tag and its hexadecimal value, or the value alone when some
// character is not printable.
std::string CodecTagText(uint32_t tag);
// The decoder's short and long name, else a name for the codec id, else the tag.
std::string CodecText(AVCodecID id, uint32_t tag);
// A metadata value, or "" when absent.
std::string MetadataValue(const AVDictionary* metadata, const char* key);

}  // namespace marten
