#include "probe/LocalStandardTime.h"

#include <cmath>
#include <ctime>

#include "codec/CodecUtils.h"

namespace marten {

int StandardTimeOffsetSeconds() {
  // Of midwinter and midsummer, the date without daylight saving time tells the standard offset
  // in either hemisphere.
  const time_t now = time(nullptr);
  tm today{};
  localtime_r(&now, &today);
  long offset = today.tm_gmtoff;
  for (int month : {0, 6}) {
    tm probe{};
    probe.tm_year = today.tm_year;
    probe.tm_mon = month;
    probe.tm_mday = 1;
    probe.tm_hour = 12;
    probe.tm_isdst = -1;
    const time_t t = mktime(&probe);
    tm local{};
    if (t != static_cast<time_t>(-1) && localtime_r(&t, &local) && local.tm_isdst == 0) {
      offset = local.tm_gmtoff;
      break;
    }
  }
  return static_cast<int>(offset);
}

int64_t DateTimeToUnixSeconds(double dateTime, int offsetSeconds) {
  return std::llround((dateTime - kUnixEpochDays - offsetSeconds / 86400.0) * 86400.0);
}

std::string DateTimeText(int64_t unixSeconds, int offsetSeconds) {
  const time_t t = static_cast<time_t>(unixSeconds + offsetSeconds);
  tm parts{};
  if (!gmtime_r(&t, &parts)) return {};
  return Format("%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
}

}  // namespace marten
