// Date-times of the host's option records and information texts: days since 1899-12-30 in local
// standard time (the fraction is the time of day), against seconds since 1970-01-01 UTC.
#pragma once

#include <cstdint>
#include <string>

namespace marten {

inline constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01 as days since 1899-12-30

// Offset of local standard time (never daylight saving time) from UTC, east positive.
int StandardTimeOffsetSeconds();

// Seconds since 1970 UTC from a local standard date-time, rounded to the nearest second.
int64_t DateTimeToUnixSeconds(double dateTime, int offsetSeconds);
// "yyyy-mm-dd hh:nn:ss" in local standard time.
std::string DateTimeText(int64_t unixSeconds, int offsetSeconds);

}  // namespace marten
