/*
 * Checks that each encoder name in the table maps to its substitute or comes back unchanged, and
 * that every non-empty result names an encoder the linked libraries can find.
 */
#include <gtest/gtest.h>

#include "codec/FFmpeg.h"
#include "engine/CodecSubstitution.h"

namespace marten {
namespace {

TEST(CodecSubstitution, MissingEncodersGetTheirSubstitutes) {
  const struct {
    const char* name;
    const char* used;
  } cases[] = {
      {"libfaac", "aac"}, {"vorbis", "libvorbis"}, {"msmpeg4v1", "msmpeg4v2"},
      {"wmv3", "wmv2"},   {"mpeg4", "mpeg4"},      {"libmp3lame", "libmp3lame"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SubstituteEncoderName(c.name), c.used);
    if (*c.name) {
      EXPECT_NE(avcodec_find_encoder_by_name(c.used), nullptr) << c.used;
    }
  }
}

}  // namespace
}  // namespace marten
