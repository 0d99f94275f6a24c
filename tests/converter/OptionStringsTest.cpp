/*
 * Checks the option-string parser and the two readers built on it. ParseOptionString splits text
 * into key/value lines. TDefaultsList merges a TOutputOptions record with its ExtOptions lines
 * into def_ defaults, followed by named entries that Take hands out in order. InputOpeningOf maps
 * input option lines to a demuxer format name and its opening parameters.
 */
#include <gtest/gtest.h>

#include "converter/OptionStrings.h"

namespace marten {
namespace {

using Lines = std::vector<TOptionLine>;

TEST(OptionStrings, LineBreaksAndTheMarkerAreTheSame) {
  const Lines expected = {{"ab", "128000"}, {"ar", "44100"}};
  // Each text must give the same two lines: the literal <CRLF> marker, CR LF, a lone LF and a lone
  // CR all end a line, while leading blanks and a final break add no line.
  for (const char* text : {"ab=128000<CRLF>ar=44100", "ab=128000\r\nar=44100",
                           "ab=128000\nar=44100", "ab=128000\rar=44100",
                           " \t ab=128000<CRLF>ar=44100\r\n", "ab=128000<CRLF>ar=44100<CRLF>"}) {
    EXPECT_EQ(ParseOptionString(text), expected) << text;
  }
}

// Keys are lowercased but values keep their case, and the value is everything after the first '='.
// A line without '=' gets an empty value, trailing blanks are trimmed, and text made only of
// blanks and breaks yields no lines.
TEST(OptionStrings, KeysAndValues) {
  const struct {
    const char* text;
    Lines lines;
  } cases[] = {
      {"VCodec=mpeg4", {{"vcodec", "mpeg4"}}},
      {"metadata=title=a=b", {{"metadata", "title=a=b"}}},
      {"sameq", {{"sameq", ""}}},
      {"vf=Crop=10:20 ", {{"vf", "Crop=10:20"}}},
      {"a=1\n\nb=2", {{"a", "1"}, {"", ""}, {"b", "2"}}},  // empty lines are kept
      {"a=1\r\n\r\nb=2", {{"a", "1"}, {"", ""}, {"b", "2"}}},
      {"a=1<CRLF><CRLF>b=2", {{"a", "1"}, {"", ""}, {"b", "2"}}},
      {"a=1<crlf>b=2", {{"a", "1<crlf>b=2"}}},  // the marker is case-sensitive
      {"=value", {{"", "value"}}},
      {"", {}},
      {" \r\n ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseOptionString(c.text), c.lines) << c.text;
}

// Eight def_ slots come first in a fixed order, then the named lines in their own order;
// "vfilters" is listed as vf and "VPRE" as vpre, while the ab, newaudio and empty acodec lines do
// not appear.
TEST(DefaultsList, RecordFieldsThenOptionLines) {
  TOutputOptions o;
  o.AudioCodec = "mp2";
  o.FrameSize = "320x240";
  o.ExtOptions =
      "acodec=ac3<CRLF>ab=64000<CRLF>vfilters=crop=8:8<CRLF>acodec=<CRLF>newaudio=<CRLF>"
      "VPRE=fast<CRLF>acodec=aac";
  const TDefaultsList list(o);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"def_acodec", "mp2"},  // the record's own field wins over the option line
      {"def_vcodec", ""},    {"def_scodec", ""},   {"def_apre", ""},       {"def_vpre", "fast"},
      {"def_spre", ""},      {"def_s", "320x240"}, {"def_vf", "crop=8:8"}, {"acodec", "ac3"},
      {"vf", "crop=8:8"},    {"vpre", "fast"},     {"acodec", "aac"},
  };
  EXPECT_EQ(list.Entries(), expected);
}

TEST(DefaultsList, TakeConsumesInOrder) {
  TOutputOptions o;
  o.ExtOptions = "acodec=ac3\nnewaudio\nacodec=mp2\nnewaudio";
  TDefaultsList list(o);
  // With no codec in the record, the acodec default comes from the first acodec line.
  EXPECT_EQ(list.Value("def_acodec"), "ac3");
  std::string value;
  ASSERT_TRUE(list.Take("acodec", value));
  EXPECT_EQ(value, "ac3");
  ASSERT_TRUE(list.Take("acodec", value));
  EXPECT_EQ(value, "mp2");
  EXPECT_FALSE(list.Take("acodec", value));
  // Take used up both acodec entries but leaves the def_ values untouched.
  EXPECT_EQ(list.Value("def_acodec"), "ac3");
  EXPECT_FALSE(list.Take("def", value)) << "names match exactly";
}

// The probe reads a raw file with the same opening parameters the engine gives its demuxer.
TEST(InputOpening, LinesBecomeTheDemuxersOpeningParameters) {
  // Both separators may mix in one string; F sets the format name, s, pix_fmt, r, ar and ac are
  // renamed, and ac=1 becomes the layout 1c.
  const TInputOpening opening = InputOpeningOf(
      "F=rawvideo<CRLF>s=320x240<CRLF>pix_fmt=gray<CRLF>r=25<CRLF>re=1\nar=8000\nac=1");
  EXPECT_EQ(opening.FormatName, "rawvideo");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"video_size", "320x240"}, {"pixel_format", "gray"}, {"framerate", "25"},
      {"sample_rate", "8000"},   {"ch_layout", "1c"},
  };
  EXPECT_EQ(opening.Parameters, expected) << "\"re\" is no opening parameter";
  // Empty text gives no format name.
  EXPECT_EQ(InputOpeningOf("").FormatName, "");
}

}  // namespace
}  // namespace marten
