#include "profiles/TextValues.h"

namespace marten {

std::vector<std::string> SplitChoiceList(const std::string& text) {
  std::vector<std::string> entries;
  if (text.empty()) return entries;
  std::string::size_type start = 0;
  while (true) {
    const auto comma = text.find(',', start);
    if (comma == std::string::npos) {
      entries.push_back(text.substr(start));
      return entries;
    }
    entries.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
}

}  // namespace marten
