// Copies every stream of one file into another with the engine: the engine side of
// bench/stream-copy.sh.
#include <cstdio>

#include "codec/CodecLoader.h"
#include "engine/TranscodeJob.h"

int main(int argc, char** argv) {
  using namespace marten;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s input output\n", argv[0]);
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
    job.SetOption("vcodec", "copy");
    job.SetOption("acodec", "copy");
    if (!job.OpenInput(argv[1]) || job.OpenOutput(argv[2]) < 0) {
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
