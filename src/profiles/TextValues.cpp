#include "profiles/TextValues.h"

#include <charconv>
#include <cmath>

namespace marten {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::optional<int> ParseInteger(const std::string& text) {
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars takes a leading "-" itself but no "+"; "+-1" must fail.
  if (first != last && *first == '+') {
    ++first;
    if (first == last || !IsDigit(*first)) return std::nullopt;
  }
  if (first == last || !(IsDigit(*first) || (*first == '-' && first + 1 != last))) {
    return std::nullopt;
  }
  int value = 0;
  const auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last) return std::nullopt;
  return value;
}

std::optional<double> ParseNumber(const std::string& text) {
  const char* first = text.data();
  const char* last = first + text.size();
  bool plus = false;
  if (first != last && *first == '+') {
    ++first;
    plus = true;
  }
  // A digit or a point must start the number: from_chars would take "inf" and "nan".
  const char* body = (!plus && first != last && *first == '-') ? first + 1 : first;
  if (body == last || !(IsDigit(*body) || *body == '.')) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ec != std::errc() || end != last || !std::isfinite(value)) return std::nullopt;
  return value;
}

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
