// The media probe on a file: the input is written to a file the probe opens and reads, and
// everything it offers is asked for, before and after it keeps its own copy, as well as the
// values the profiles take from a source.
#include <cstdio>
#include <string>

#include "FuzzSupport.h"
#include "base/MainThreadQueue.h"
#include "codec/CodecLoader.h"
#include "probe/MediaProbe.h"
#include "profiles/OptionBuilder.h"

namespace {

using namespace marten;

void ReadAll(TCustomMediaProbe& probe) {
  TFileStreamInfo file;
  probe.GetFileStreamInfo(file);
  for (int i = -1; i < probe.StreamCount(); ++i) {
    TAudioStreamInfo audio;
    TVideoStreamInfo video;
    probe.GetAudioStreamInfo(i, audio);
    probe.GetVideoStreamInfo(i, video);
    probe.IsAudioStream(i);
    probe.IsVideoStream(i);
  }
  probe.FormatName();
  probe.FileInfoText();
  // What the profiles take from a source.
  SourceValuesFromProbe(probe);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  RegisterMainThread();
  if (!CodecLoader::LoadSet(ProbeLibraries())) {
    std::fprintf(stderr, "codec libraries: %s\n", CodecLoader::LastErrorText().c_str());
    std::abort();
  }
  fuzz::QuietCodecLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // No extension: the probe has only the content to go by.
  const std::string file = fuzz::WriteScratchFile("media", data, size);
  TCustomMediaProbe probe;
  if (probe.LoadFile(file)) {
    ReadAll(probe);
    if (probe.KeepOwnCopy()) ReadAll(probe);
  }
  probe.Close();
  return 0;
}
