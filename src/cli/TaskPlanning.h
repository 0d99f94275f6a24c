// The option records of one file's task: with a profile, the application's Start steps (trim,
// crop, the profile's fit mode, the option builder); without one, only the user's option strings.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "converter/OptionRecords.h"
#include "profiles/GlobalObject.h"
#include "profiles/MessageService.h"
#include "profiles/OptionBuilder.h"

namespace marten {

// What the command line asks of every file besides the profile.
struct TFileEdits {
  std::optional<TTrimRange> Trim;
  std::optional<TCropBands> Crop;
  std::string InputOptions;  // option strings appended to the records' own
  std::string OutputOptions;
};

struct TTaskPlan {
  TInputOptions Input;
  TOutputOptions Output;
  std::string Error;  // not empty: the file cannot be converted so
};

// The fit mode a profile's files get ("parazoom" of its settings section, default "lbox").
std::string ProfileFitMode(const TGlobalObject& global, int code);
// The profile's output extension without the point ("FileExt", default "mp4").
std::string ProfileExtension(const TGlobalObject& global, int code);

TTaskPlan PlanProfileTask(const TGlobalObject& global, TMessageService& messages, int code,
                          const TSourceValues& source, const TFileEdits& edits,
                          const std::string& sourceFile, const std::string& outputPath);
TTaskPlan PlanRawTask(const TSourceValues& source, const TFileEdits& edits,
                      const std::string& sourceFile, const std::string& outputPath);

// "Output.VideoCodec = mpeg4" for every field that differs from the record's default.
std::vector<std::string> DescribeOptions(const TInputOptions& input, const TOutputOptions& output);

}  // namespace marten
