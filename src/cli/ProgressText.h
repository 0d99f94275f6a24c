// The texts of a conversion's progress: the live line a terminal shows for each running file,
// and the JSON objects printed per event instead.
#pragma once

#include <cstdint>
#include <string>

#include "converter/MediaConverter.h"

namespace marten {

struct TProgressFigures {
  int Percent = -1;   // -1: the total length is unknown
  double Speed = -1;  // output seconds per second of wall time; -1 unknown
  int64_t EtaSeconds = -1;
  int64_t SizeBytes = 0;
};

// elapsedSeconds: wall time since the task started.
TProgressFigures ProgressFigures(const TProgressInfo& info, double elapsedSeconds);

// "0:01:05" (hours not wrapped).
std::string ClockText(int64_t seconds);
// "950 B", "812 kB", "12.4 MB", "1.20 GB" (powers of 1000).
std::string SizeText(int64_t bytes);

// "clip.avi  45%  2.3x  ETA 0:00:12  1.2 MB", cut to width characters (no cut when width <= 0).
std::string ProgressLine(const std::string& name, const TProgressFigures& figures, int width);

// A JSON string literal; bytes that are not UTF-8 become U+FFFD.
std::string JsonString(const std::string& text);

struct TTaskNames {
  std::string Source;
  std::string Output;
};

// {"event":"progress","task":0,...}
std::string ProgressJson(const TProgressInfo& info, const TProgressFigures& figures,
                         const TTaskNames& names);
// {"event":"terminate","task":0,...}; the batch's end (task -1) carries no names.
// deviceJson: the "device" object of a checked output, or empty.
std::string TerminateJson(const TTerminateInfo& info, const TTaskNames& names,
                          const std::string& deviceJson = "");

}  // namespace marten
