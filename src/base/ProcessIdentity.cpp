#include "base/ProcessIdentity.h"

#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <climits>
#include <fstream>
#include <sstream>
#include <vector>


namespace marten {
namespace {

template <typename T>
bool ParseWhole(std::string_view text, T& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

std::string FirstLine(const char* path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

std::string Hex(uint64_t value, int digits) {
  char text[17];
  std::snprintf(text, sizeof text, "%0*llx", digits, static_cast<unsigned long long>(value));
  return text;
}

struct TStat {
  char State = '?';
  uint64_t StartTicks = 0;
};

// "/proc/PID/stat" is "PID (NAME) STATE PPID ..." with the start as the 22nd field; the name may
// hold spaces and parentheses, so the fields are counted from its last ')'.
std::optional<TStat> ReadStat(int64_t pid) {
  if (pid <= 0 || pid > INT_MAX) return std::nullopt;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::stringstream text;
  text << in.rdbuf();
  const std::string stat = text.str();
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 1));
  std::vector<std::string> after;
  for (std::string field; after.size() < 20 && fields >> field;) after.push_back(field);
  if (after.size() < 20 || after[0].size() != 1) return std::nullopt;
  TStat result;
  result.State = after[0][0];
  if (!ParseWhole(after[19], result.StartTicks)) return std::nullopt;
  return result;
}

uint64_t Fnv1a(std::string_view text) {
  uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string MachineIdentity() {
  std::string id = FirstLine("/etc/machine-id");
  if (id.empty()) {
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof host - 1) == 0) id = host;
  }
  return id;
}

std::string HostTag(const std::string& machine) {
  return Hex(Fnv1a(machine) & 0xFFFFFF, 6);
}

std::string StartToken(const std::string& bootId, uint64_t startTicks) {
  return Hex(Fnv1a(bootId + ":" + std::to_string(startTicks)) & 0xFFFFFFFF, 8);
}

const TProcessMark& Own() {
  static const TProcessMark own = [] {
    TProcessMark o;
    o.Pid = ::getpid();
    if (const auto stat = ReadStat(o.Pid)) o.StartTicks = stat->StartTicks;
    o.BootId = FirstLine("/proc/sys/kernel/random/boot_id");
    o.Host = HostTag(MachineIdentity());
    return o;
  }();
  return own;
}

bool IsHex(std::string_view text, size_t length) {
  if (text.size() != length) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

const TProcessMark& OwnProcessMark() {
  return Own();
}

std::optional<double> ProcessStartSeconds(int64_t pid) {
  const auto start = ProcessStartTicks(pid);
  const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
  if (!start || ticksPerSecond <= 0) return std::nullopt;
  std::ifstream in("/proc/stat");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("btime ", 0) != 0) continue;
    uint64_t boot = 0;
    if (!ParseWhole(std::string_view(line).substr(6), boot)) return std::nullopt;
    return static_cast<double>(boot) +
           static_cast<double>(*start) / static_cast<double>(ticksPerSecond);
  }
  return std::nullopt;
}

bool StartedAfter(int64_t pid, double seconds) {
  const auto start = ProcessStartSeconds(pid);
  return start && *start > seconds + 1.5;
}

std::optional<uint64_t> ProcessStartTicks(int64_t pid) {
  const auto stat = ReadStat(pid);
  // A zombie has closed its files and will never write again; 'X' is one being taken away.
  if (!stat || stat->State == 'Z' || stat->State == 'X') return std::nullopt;
  return stat->StartTicks;
}

TProcessFate FateOf(const TProcessMark& mark) {
  const TProcessMark& own = OwnProcessMark();
  if (!mark.Host.empty() && mark.Host != own.Host) return pfUnknown;
  if (!mark.BootId.empty() && !own.BootId.empty() && mark.BootId != own.BootId) return pfGone;
  const auto start = ProcessStartTicks(mark.Pid);
  if (!start) return pfGone;
  if (mark.StartTicks != 0 && *start != mark.StartTicks) return pfGone;
  return pfRunning;
}

std::string WriterTagOf(const TProcessMark& mark) {
  return mark.Host + "-" + std::to_string(mark.Pid) + "-" +
         StartToken(mark.BootId, mark.StartTicks);
}

std::string OwnWriterTag() {
  static const std::string tag = WriterTagOf(Own());
  return tag;
}

TProcessFate WriterFate(std::string_view tag) {
  const size_t first = tag.find('-');
  const size_t last = tag.rfind('-');
  if (first == std::string_view::npos || first == last) return pfUnknown;
  const std::string_view host = tag.substr(0, first);
  const std::string_view number = tag.substr(first + 1, last - first - 1);
  const std::string_view token = tag.substr(last + 1);
  int64_t pid = 0;
  if (!IsHex(host, 6) || !IsHex(token, 8) || number.empty() || number.front() == '0' ||
      !ParseWhole(number, pid)) {
    return pfUnknown;
  }
  const TProcessMark& own = OwnProcessMark();
  if (host != own.Host) return pfUnknown;
  const auto start = ProcessStartTicks(pid);
  if (!start) return pfGone;
  return StartToken(own.BootId, *start) == token ? pfRunning : pfGone;
}

}  // namespace marten
