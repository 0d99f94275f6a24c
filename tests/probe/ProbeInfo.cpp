// Prints the information text of every file named on the command line; exit status 1 when one
// of them cannot be read.
#include <cstdio>

#include "codec/CodecLoader.h"
#include "probe/MediaProbe.h"

int main(int argc, char** argv) {
  using namespace marten;
  if (!CodecLoader::LoadSet(ProbeLibraries())) {
    std::fprintf(stderr, "%s\n", CodecLoader::LastErrorText().c_str());
    return 2;
  }
  int status = 0;
  TMediaProbe probe;
  for (int i = 1; i < argc; ++i) {
    if (probe.LoadFile(argv[i])) {
      std::printf("%s\n", probe.FileInfoText().c_str());
    } else {
      std::fprintf(stderr, "%s\n", probe.LastError().c_str());
      status = 1;
    }
  }
  return status;
}
