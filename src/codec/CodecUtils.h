// Small helpers that the engine, the probe and the player share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace marten {

// Times are signed microseconds; this is the "no value" time (bit 63 alone set).
constexpr int64_t kNoTimestamp = INT64_MIN;

// Prefix, ": " and the text of a library error code ("Error number %d occurred" when unknown,
// followed by the system's text in brackets where it has one).
std::string LibraryErrorText(const std::string& prefix, int code);
// The text part alone.
std::string LibraryErrorCodeText(int code);

// "%.2d:%.2d:%.2d.%.3d" (hours not wrapped at 24), or "N/A" for kNoTimestamp.
std::string TimeText(int64_t timeUs);

// 0 "Video", 1 "Audio", 2 "Data", 3 "Subtitle", 4 "Attachment", else "Unknown".
const char* MediaTypeName(int mediaType);

// printf into a std::string.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Trims white space and control characters from both ends.
std::string Trim(const std::string& text);
std::string LowerCase(std::string text);
bool SameText(const std::string& a, const std::string& b);  // ASCII case-insensitive
bool StartsWith(const std::string& text, const std::string& prefix);

// The lines of a text, split at every CR LF, CR and LF (and at every `marker` when one is given);
// a break at the very end ends the last line without starting another. Lines keep their blanks.
std::vector<std::string> SplitLines(const std::string& text, const std::string& marker = "");

// The whole text as a decimal whole number with an optional sign that fits the type; nothing
// else (no blanks, no hexadecimal).
std::optional<int> ParseInteger(const std::string& text);
std::optional<int64_t> ParseInteger64(const std::string& text);
// The whole text as a decimal number with "." as the point (an exponent is allowed); finite
// values only.
std::optional<double> ParseNumber(const std::string& text);

}  // namespace marten
