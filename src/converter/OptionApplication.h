// How the option records and their option strings become engine options of a job.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "converter/OptionRecords.h"
#include "converter/OptionStrings.h"
#include "engine/TranscodeJob.h"

namespace marten {

// Hands every line to SetOption in order. "newvideo", "newaudio", "newsubtitle", the presets and
// the filter chain are left out (SetOutputFile applies them itself); "acodec", "vcodec", "scodec"
// and "s" only when codecKeys is set. EngineException from SetOption ends the walk.
void ApplyOptionString(TCustomTranscodeJob& job, const std::string& text, bool codecKeys);

// The input record: its option string (codec keys allowed), then FileFormat, StartTime and
// ProgramID under their conditions.
void ApplyInputOptions(TCustomTranscodeJob& job, const TInputOptions& options);

// Everything of an output record that is applied before its file is opened: the defaults list
// (returned for the new-stream lines), the disc target, codec and preset defaults, the option
// string, the record's own fields, then frame size and filter chain. offsetSeconds is the local
// standard time offset used for a metadata time stamp.
TDefaultsList ApplyOutputOptions(TCustomTranscodeJob& job, const TOutputOptions& options,
                                 int offsetSeconds);

// After the output is open: each "newaudio", "newvideo" or "newsubtitle" line of the option
// string first takes its per-stream options from the defaults list, then adds its stream.
void AddNewStreams(TCustomTranscodeJob& job, const TOutputOptions& options,
                   TDefaultsList& defaults);

// The recording time stamp of a metadata date-time in seconds since 1970 UTC: none below 0,
// nowSeconds for 0, else the local standard date-time converted.
std::optional<int64_t> RecordingTimeStamp(double dateTime, int64_t nowSeconds, int offsetSeconds);

// A time stamp as the engine's "timestamp" option reads it: "YYYY-MM-DDTHH:MM:SSZ" (UTC).
std::string TimeStampOptionText(int64_t unixSeconds);

}  // namespace marten
