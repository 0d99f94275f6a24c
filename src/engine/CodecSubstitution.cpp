#include "engine/CodecSubstitution.h"

namespace marten {

std::string SubstituteEncoderName(const std::string& name) {
  static constexpr struct {
    const char* name;
    const char* substitute;
  } kTable[] = {
      {"libfaac", "aac"},
      {"vorbis", "libvorbis"},  // the native encoder is experimental and stereo only
      {"msmpeg4v1", "msmpeg4v2"},
      {"wmv3", "wmv2"},
  };
  for (const auto& row : kTable) {
    if (name == row.name) return row.substitute;
  }
  return name;
}

}  // namespace marten
