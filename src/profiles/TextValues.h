// Readings of the texts that the two INI files hold, besides plain numbers (ParseInteger and
// ParseNumber of codec/CodecUtils.h): even sizes and the comma-separated choice lists of the
// format catalogue.
#pragma once

#include <string>
#include <vector>

namespace marten {

// The choice that keeps the source file's own value. Settings values are compared with it
// exactly, catalogue values in lower case.
inline constexpr const char* kAsSource = "as source";

// 2 * (x div 2): the even number next to x toward zero.
constexpr int Even(int x) {
  return 2 * (x / 2);
}

// Entries separated by single commas, nothing trimmed; a trailing comma gives an empty last
// entry and an empty text gives no entry.
std::vector<std::string> SplitChoiceList(const std::string& text);

}  // namespace marten
