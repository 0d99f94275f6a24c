// The time texts of the player controls: whole seconds as H:MM:SS, from player times in
// microseconds rounded to the nearest second (halves to even).
#pragma once

#include <cstdint>
#include <string>

namespace marten {

// What the time labels show while nothing plays.
inline constexpr const char* kResetTimeText = "00:00:00";

// Microseconds to the nearest whole second, halves to the even second: 3725.5 s gives 3726,
// 0.5 s gives 0.
int64_t RoundedSeconds(int64_t microseconds);
// Hours (not padded), minutes and seconds: 3725 gives "1:02:05"; negative counts as 0.
std::string SecondsText(int64_t seconds);
// TimeText of the rounded seconds of a player time.
std::string PlayerTimeText(int64_t microseconds);

}  // namespace marten
