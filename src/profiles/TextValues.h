// Readings of the texts that the two INI files hold: whole numbers, decimal numbers and the
// comma-separated choice lists of the format catalogue.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace marten {

// The whole text as a decimal whole number with an optional sign that fits 32 bits; nothing
// else (no blanks, no hexadecimal).
std::optional<int> ParseInteger(const std::string& text);
// The whole text as a decimal number with "." as the point (an exponent is allowed); finite
// values only.
std::optional<double> ParseNumber(const std::string& text);

// 2 * (x div 2): the even number next to x toward zero.
constexpr int Even(int x) {
  return 2 * (x / 2);
}

// Entries separated by single commas, nothing trimmed; a trailing comma gives an empty last
// entry and an empty text gives no entry.
std::vector<std::string> SplitChoiceList(const std::string& text);

}  // namespace marten
