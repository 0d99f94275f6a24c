// Option strings into a real job: the input cut at NUL bytes is the input's option string, the
// output's and a preset file's text (one piece: the output's alone; two: the input's and the
// output's). Every line goes to the engine's SetOption, the preset file is loaded as "fpre"
// before the output's options, then the job opens a small clip, opens an output in the scratch
// folder and converts a fifth of a second of it. Options that name files of their own (pass logs)
// write them into the working folder: tools/fuzz.sh and the smoke run start it in a scratch folder.
#include <cstdio>
#include <string>

#include "FuzzSupport.h"
#include "base/MainThreadQueue.h"
#include "codec/CodecLoader.h"
#include "converter/OptionStrings.h"
#include "engine/TranscodeJob.h"

namespace {

using namespace marten;

// Long enough for a few pictures and sound frames, short enough to keep the harness fast.
constexpr int64_t kLongestRunUs = 200000;

void ApplyLines(TCustomTranscodeJob& job, const std::string& text) {
  for (const TOptionLine& line : ParseOptionString(text)) job.SetOption(line.key, line.value);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  RegisterMainThread();
  if (!CodecLoader::LoadSet(EngineLibraries())) {
    std::fprintf(stderr, "codec libraries: %s\n", CodecLoader::LastErrorText().c_str());
    std::abort();
  }
  fuzz::QuietCodecLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts = fuzz::SplitAtNul(data, size);
  const std::string inputOptions = parts.size() > 1 ? parts[0] : std::string();
  const std::string outputOptions = parts.size() > 1 ? parts[1] : parts[0];
  std::string preset;
  if (parts.size() > 2) {
    preset = fuzz::WriteScratchFile(
        "given.ffpreset", reinterpret_cast<const uint8_t*>(parts[2].data()), parts[2].size());
  }
  const std::string output = fuzz::ScratchDir() + "/out.mkv";

  TCustomTranscodeJob job;
  job.ResetJob();
  try {
    ApplyLines(job, inputOptions);
    if (job.OpenInput(MARTEN_FUZZ_CLIP)) {
      if (!preset.empty()) job.LoadPreset("fpre", preset);
      ApplyLines(job, outputOptions);
      if (job.Options().recordingTimeUs > kLongestRunUs) job.SetRecordingTime(kLongestRunUs);
      if (job.OpenOutput(output) >= 0) job.StartJob(false);
    }
  } catch (const EngineException&) {
    // A refused option: the job must still clean up below.
  }
  job.ResetJob();
  std::remove(output.c_str());
  return 0;
}
