// The option records of one file's task, as a batch start plans them: with a profile, the trim,
// the crop, the profile's fit mode and the option builder; without one, only the user's option
// strings. Shared by the application's Start and marten-convert; a file that cannot be planned
// comes back with a refusal that each front end words itself.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "converter/OptionRecords.h"
#include "profiles/GlobalObject.h"
#include "profiles/MessageService.h"
#include "profiles/OptionBuilder.h"
#include "profiles/OutputNaming.h"

namespace marten {

// A time range of the source, in microseconds.
struct TTrimRange {
  int64_t StartUs = 0;  // 0: from the beginning (no seek)
  int64_t EndUs = -1;   // -1: to the end

  // A job record's trim: a start, and a length where 0 (or less) means "to the end".
  static TTrimRange FromStartAndLength(int64_t startUs, int64_t lengthUs) {
    return {startUs > 0 ? startUs : 0,
            lengthUs > 0 ? std::max<int64_t>(startUs, 0) + lengthUs : -1};
  }
};

// The picture effects of a job record; these values leave the picture as it is.
struct TPictureEffects {
  int Brightness = 255;
  int Contrast = 0;
  int Saturation = 255;
  int Exposure = 0;
  bool ColorNeutral() const { return Brightness == 255 && Contrast == 0 && Saturation == 255; }
  bool Neutral() const { return ColorNeutral() && Exposure == 0; }
};

// The per-frame hook is needed when the effects change the picture or a watermark is laid on it.
inline bool NeedsFrameHook(const TPictureEffects& effects, bool hasWatermark) {
  return !effects.Neutral() || hasWatermark;
}

// What a file's task takes besides the profile.
struct TFileEdits {
  std::optional<TTrimRange> Trim;
  std::optional<TCropBands> Crop;
  // Option strings appended to the records' own; with a profile, an output line wins over the
  // profile's value for the same option.
  std::string InputOptions;
  std::string OutputOptions;
  bool FrameHook = false;  // the host draws on every decoded picture (see NeedsFrameHook)
};

enum TPlanRefusalKind {
  prNone,
  prCropWithoutPicture,  // a crop for a file without a picture
  prCropLeavesNothing,   // the bands cover the whole width or height
};

struct TPlanRefusal {
  TPlanRefusalKind Kind = prNone;
  TCropBands Crop;
  int Width = 0;  // the source picture
  int Height = 0;
  explicit operator bool() const { return Kind != prNone; }
};

struct TTaskPlan {
  TInputOptions Input;
  TOutputOptions Output;
  TPlanRefusal Refusal;  // set: the file cannot be converted so
};

// The fit mode a profile's files get ("parazoom" of its settings section, default "lbox").
std::string ProfileFitMode(const TGlobalObject& global, int code);
// The profile's output extension without the point ("FileExt", default "mp4").
std::string ProfileExtension(const TGlobalObject& global, int code);
// The output path of a source under the profile, taken for its task: the output folder's
// naming with the profile's extension (see ClaimOutputPath).
TOutputClaim ClaimProfileOutputPath(const TGlobalObject& global, TMessageService& messages,
                                    int code, const std::string& sourceFile);

// May ask the option builder's frame-size question through `messages`.
TTaskPlan PlanProfileTask(const TGlobalObject& global, TMessageService& messages, int code,
                          const TSourceValues& source, const TFileEdits& edits,
                          const std::string& sourceFile, const std::string& outputPath);
TTaskPlan PlanRawTask(const TSourceValues& source, const TFileEdits& edits,
                      const std::string& sourceFile, const std::string& outputPath);

// "Output.VideoCodec = mpeg4" for every field that differs from the record's default.
std::vector<std::string> DescribeOptions(const TInputOptions& input, const TOutputOptions& output);

}  // namespace marten
