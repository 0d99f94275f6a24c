/*
 * Checks the standalone value parsers: integer, float, bool, time and date values, stream and
 * metadata maps, aspect ratios, quantiser matrices, codec tags and derived file names. Malformed
 * input either throws an EngineException, whose exact message is compared through ErrorOf, or
 * reads as zero where a parser is lenient.
 */
#include <gtest/gtest.h>

#include "engine/EngineException.h"
#include "engine/OptionValues.h"

namespace marten {
namespace {

// Returns the message of an EngineException, or an empty string when f returns normally; other
// exception types propagate out of the test.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EngineException& e) {
    return e.what();
  }
  return "";
}

TEST(OptionValues, Integers) {
  EXPECT_EQ(ParseIntValue("42"), 42);
  EXPECT_EQ(ParseIntValue("-7"), -7);
  EXPECT_EQ(ParseIntValue("+3"), 3);
  EXPECT_EQ(ParseInt64Value("9000000000"), 9000000000LL);
  // Rejected inputs include leading spaces, hexadecimal, a lone sign and 2147483648, one past the
  // largest 32-bit int.
  for (const char* bad : {"", "1.5", "12abc", " 1", "0x10", "-", "2147483648"}) {
    EXPECT_EQ(ErrorOf([&] { ParseIntValue(bad); }),
              std::string("'") + bad + "' is not a valid integer value");
  }
}

TEST(OptionValues, FloatsAndBools) {
  EXPECT_FLOAT_EQ(ParseFloatValue("1.7777"), 1.7777f);
  EXPECT_FLOAT_EQ(ParseFloatValue("-2e1"), -20.0f);
  // inf and nan are refused even though they are valid floating-point spellings.
  for (const char* bad : {"", "abc", "1.5x", "inf", "nan"}) {
    EXPECT_EQ(ErrorOf([&] { ParseFloatValue(bad); }),
              std::string("'") + bad + "' is not a valid floating point value");
  }
  EXPECT_FALSE(ParseBoolValue("0"));
  EXPECT_TRUE(ParseBoolValue("1"));
  // Only "0" reads false here: an empty string and even "false" read true.
  EXPECT_TRUE(ParseBoolValue(""));
  EXPECT_TRUE(ParseBoolValue("false"));
}

TEST(OptionValues, Times) {
  // Results are in microseconds: 00:01:02.5 is 62.5 s, which gives 62500000.
  EXPECT_EQ(ParseTimeValue("ss", "00:01:02.5", false), 62500000);
  EXPECT_EQ(ParseTimeValue("t", "10", false), 10000000);
  EXPECT_EQ(ParseTimeValue("t", "-1.5", false), -1500000);
  // The last argument selects date parsing: one day after the epoch is 86400 s, which gives
  // 86400000000.
  EXPECT_EQ(ParseTimeValue("timestamp", "1970-01-02 00:00:00Z", true), 86400000000LL);
  EXPECT_EQ(ErrorOf([] { ParseTimeValue("t", "xyz", false); }),
            "Invalid duration specification for t: xyz");
  EXPECT_EQ(ErrorOf([] { ParseTimeValue("timestamp", "bogus", true); }),
            "Invalid date specification for timestamp: bogus");
}

// With only two numbers, the sync pair repeats the file and stream pair. "0x1.010" reads
// hexadecimal 1 and octal 8.
TEST(OptionValues, StreamMaps) {
  const struct {
    const char* text;
    TStreamMap map;
  } cases[] = {
      {"0.1", {0, 1, 0, 1}},     {"1:2", {1, 2, 1, 2}},      // any separator
      {"0.1:2.3", {0, 1, 2, 3}}, {"0x1.010", {1, 8, 1, 8}},  // hexadecimal and octal
      {"-1.2", {-1, 2, -1, 2}},  {"x.y", {0, 0, 0, 0}},      // no number reads 0
  };
  for (const auto& c : cases) {
    const TStreamMap m = ParseStreamMap(c.text);
    EXPECT_EQ(m.file, c.map.file) << c.text;
    EXPECT_EQ(m.stream, c.map.stream) << c.text;
    EXPECT_EQ(m.syncFile, c.map.syncFile) << c.text;
    EXPECT_EQ(m.syncStream, c.map.syncStream) << c.text;
  }
  // The first number is the output file and the second the input file.
  const TMetaDataMap mm = ParseMetaDataMap("1:0");
  EXPECT_EQ(mm.outFile, 1);
  EXPECT_EQ(mm.inFile, 0);
  const auto [index, scale] = ParseStreamScale("19:2.5");
  EXPECT_EQ(index, 19);
  EXPECT_DOUBLE_EQ(scale, 2.5);
}

TEST(OptionValues, Aspect) {
  EXPECT_NEAR(ParseAspectValue("16:9"), 16.0 / 9, 1e-9);
  EXPECT_NEAR(ParseAspectValue("1.7777"), 1.7777, 1e-9);
  // A zero denominator or an unparsable part yields 0 rather than an exception.
  EXPECT_EQ(ParseAspectValue("16:0"), 0);
  EXPECT_EQ(ParseAspectValue("wide"), 0);
  EXPECT_EQ(ParseAspectValue("x:3"), 0);  // invalid parts read 0
}

TEST(OptionValues, Matrices) {
  std::string text;
  // 64 coefficients, followed by two more that the parser ignores.
  for (int i = 1; i <= 64; ++i) text += std::to_string(i) + ",";
  text += "99,100";  // beyond the 64th: ignored
  const TQuantMatrix m = ParseMatrix(text);
  EXPECT_EQ(m[0], 1);
  EXPECT_EQ(m[63], 64);
  // The commas carry parsing through all 64 places, so an unreadable coefficient becomes 0 instead
  // of ending the parse.
  EXPECT_EQ(ParseMatrix("8,x" + std::string(62 * 2, ','))[1], 0);  // no number reads 0
  EXPECT_EQ(ErrorOf([] { ParseMatrix("1,2,3"); }), "Syntax error in matrix \"1,2,3\" at coeff 2");
  // An empty text fails at the very first coefficient.
  EXPECT_EQ(ErrorOf([] { ParseMatrix(""); }), "Syntax error in matrix \"\" at coeff 0");
}

TEST(OptionValues, TagsFilterNamesAndStatisticsName) {
  // Exactly four characters are packed into a 32-bit tag; any other length throws, with the media
  // kind given in the message.
  EXPECT_EQ(ParseCodecTag("XVID", "video"), 0x44495658u);
  EXPECT_EQ(ErrorOf([] { ParseCodecTag("abc", "audio"); }), "audio tag parameter must be 4 chars");
  EXPECT_EQ(BitstreamFilterName("h264_mp4toannexb"), "h264_mp4toannexb");
  // The name ends at the first '=', unless the '=' comes first, in which case the whole text is
  // kept.
  EXPECT_EQ(BitstreamFilterName("dump_extra=freq=keyframe"), "dump_extra");
  EXPECT_EQ(BitstreamFilterName("=x"), "=x");
  // The three numbers are zero-padded to two digits each after the directory prefix.
  EXPECT_EQ(VstatsFileName("/opt/marten/", 9, 5, 7), "/opt/marten/vstats_090507.log");
}

}  // namespace
}  // namespace marten
