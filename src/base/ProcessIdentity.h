// Whether the program that left a file behind still runs. Its process number alone does not
// say: a killed program stays a zombie until its parent reaps it, and the number goes to the
// next program that starts. A process is known by its number together with the moment it
// started (/proc/PID/stat), within the boot of the machine it ran on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marten {

struct TProcessMark {
  int64_t Pid = 0;
  uint64_t StartTicks = 0;  // clock ticks from boot to its start; 0 when not known
  std::string BootId;       // the boot it started in; empty when not known
  std::string Host;         // the machine's tag (see OwnWriterTag); empty when not known
};

enum TProcessFate { pfRunning, pfGone, pfUnknown };

// This process.
const TProcessMark& OwnProcessMark();

// The start of the process of that number when one runs and is no zombie; nothing otherwise.
std::optional<uint64_t> ProcessStartTicks(int64_t pid);

// The moment, in seconds since 1970, at which the process of that number started when one runs
// and is no zombie; nothing otherwise. Whole seconds of the boot time make it exact to about one
// second.
std::optional<double> ProcessStartSeconds(int64_t pid);

// Whether the process that has the number now started after `seconds` (since 1970) with a
// second to spare: then it cannot have written a file last changed at that moment. False when
// no process has the number or its start is not known.
bool StartedAfter(int64_t pid, double seconds);

// Gone when no process has the number, when it is a zombie, when it started at another moment
// or in another boot; unknown for another machine's. What the mark leaves empty is not compared.
TProcessFate FateOf(const TProcessMark& mark);

// A short name of this process among the programs of all machines writing into a shared folder:
// "HOST-PID-TOKEN", HOST (6 hex digits) from the machine's identity, TOKEN (8) from its boot and
// the process's start.
std::string OwnWriterTag();
// The tag of a process of this machine and boot.
std::string WriterTagOf(const TProcessMark& mark);
// The fate of the process a tag names; unknown for another machine's or a malformed tag.
TProcessFate WriterFate(std::string_view tag);

}  // namespace marten
