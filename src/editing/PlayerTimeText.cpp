#include "editing/PlayerTimeText.h"

#include <cstdio>

namespace marten {

int64_t RoundedSeconds(int64_t microseconds) {
  constexpr int64_t kSecond = 1000000;
  int64_t seconds = microseconds / kSecond;
  int64_t rest = microseconds % kSecond;
  if (rest < 0) {  // division truncates toward zero; count from the second below
    rest += kSecond;
    --seconds;
  }
  if (rest > kSecond / 2 || (rest == kSecond / 2 && (seconds & 1) != 0)) ++seconds;
  return seconds;
}

std::string SecondsText(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char text[40];
  std::snprintf(text, sizeof text, "%lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return text;
}

std::string PlayerTimeText(int64_t microseconds) {
  return SecondsText(RoundedSeconds(microseconds));
}

}  // namespace marten
