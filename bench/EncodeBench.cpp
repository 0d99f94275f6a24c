// Converts one file with the engine, options given as name=value after the file names (applied
// to the output): the engine side of bench/reencode.sh and bench/stream-copy.sh. "hook=1" adds a
// host hook that leaves every picture as it is but asks for it to be copied back.
#include <cstdio>
#include <string>

#include "codec/CodecLoader.h"
#include "codec/CodecLogger.h"
#include "engine/TranscodeJob.h"

int main(int argc, char** argv) {
  using namespace marten;
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s input output [name=value ...]\n", argv[0]);
    return 2;
  }
  if (!CodecLoader::LoadSet(EngineLibraries())) {
    std::fprintf(stderr, "%s\n", CodecLoader::LastErrorText().c_str());
    return 1;
  }
  TCustomTranscodeJob job;
  job.ResetJob();
  job.SetVerbosity(-1);
  try {
    if (!job.OpenInput(argv[1])) {
      std::fprintf(stderr, "%s\n", job.LastErrorText().c_str());
      return 1;
    }
    for (int i = 3; i < argc; ++i) {
      const std::string arg = argv[i];
      const size_t eq = arg.find('=');
      const std::string name = arg.substr(0, eq);
      const std::string value = eq == std::string::npos ? "" : arg.substr(eq + 1);
      if (name == "hook") {
        job.OnCustomHook = [](TCustomTranscodeJob*, TBitmap24&, int, int64_t, bool& update, bool&) {
          update = true;
        };
      } else {
        job.SetOption(name, value);
      }
    }
    if (job.OpenOutput(argv[2]) < 0) {
      std::fprintf(stderr, "%s\n", job.LastErrorText().c_str());
      return 1;
    }
  } catch (const EngineException& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  job.StartJob(false);
  if (job.Error()) {
    std::fprintf(stderr, "%s\n", job.ErrorText().c_str());
    return 1;
  }
  return 0;
}
