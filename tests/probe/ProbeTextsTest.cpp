/*
 * Table-driven checks of the formatting helpers behind the probe text: file sizes, durations,
 * start times, rates, metadata key names and blocks, and codec names and tags. It also covers
 * conversion to and from local standard time. The TZ test changes the process environment and
 * restores it at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "codec/CodecUtils.h"
#include "probe/LocalStandardTime.h"
#include "probe/ProbeTexts.h"

namespace marten {
namespace {

// Units step by 1024: an exact 1024 stays in the smaller unit, anything above moves to the next
// unit with two decimals, and negative sizes stay in bytes.
TEST(ProbeTexts, FileSizes) {
  const struct {
    int64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 Byte"},           {1024, "1024 Byte"},       {1025, "1.00 KB"},
      {1048576, "1024.00 KB"}, {1048577, "1.00 MB"},      {1073741824, "1024.00 MB"},
      {1073741825, "1.00 GB"}, {5368709120LL, "5.00 GB"}, {-1, "-1 Byte"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileSizeText(c.bytes), c.text) << c.bytes;
}

TEST(ProbeTexts, DurationsAndStartTimes) {
  // 3723456789 us is 3723 s (1 h 2 min 3 s) plus 0.456789 s, cut to milliseconds without rounding,
  // hence .456 and not .457.
  EXPECT_EQ(DurationText(3723456789LL), "01:02:03.456");
  EXPECT_EQ(DurationText(0), "00:00:00.000");
  EXPECT_EQ(DurationText(-1), "N/A");
  EXPECT_EQ(DurationText(kNoTimestamp), "N/A");
  EXPECT_EQ(DurationText(360000000000LL), "100:00:00.000");  // hours do not wrap

  // Microseconds print as seconds with six decimals.
  EXPECT_EQ(StartTimeText(1429089), "1.429089");
  EXPECT_EQ(StartTimeText(0), "0.000000");
  EXPECT_EQ(StartTimeText(-23220), "-0.023220");  // the sign of a start before zero survives
}

TEST(ProbeTexts, Rates) {
  const struct {
    double value;
    const char* name;
    const char* text;
  } cases[] = {
      {25.0, "fps", ", 25 fps"},
      {30000.0 / 1001, "fps", ", 29.97 fps"},
      {12.5, "tbr", ", 12.50 tbr"},
      {90000.0, "tbn", ", 90k tbn"},
      {1000.0, "tbn", ", 1k tbn"},
      {1200.0, "tbn", ", 1200 tbn"},
      {60000.0 / 1001, "tbr", ", 59.94 tbr"},
      {23.999, "fps", ", 24 fps"},  // rounds to a whole number of hundredths first
  };
  // Whole values print with no decimals, exact multiples of 1000 print with k, and other values
  // print with two decimals. 23.999 rounds to 2400 hundredths, a whole number, so it prints as 24.
  for (const auto& c : cases) EXPECT_EQ(RateText(c.value, c.name), c.text) << c.value;
}

TEST(ProbeTexts, Id3KeysAreTranslated) {
  const struct {
    const char* key;
    const char* name;
  } cases[] = {
      {"TALB", "album"},     {"TAL", "album"},      {"TCOM", "composer"},  {"TCON", "genre"},
      {"TCO", "genre"},      {"TCOP", "copyright"}, {"TDRL", "date"},      {"TENC", "encoder"},
      {"TEN", "encoder"},    {"TIT2", "title"},     {"TT2", "title"},      {"TLAN", "language"},
      {"TPE1", "artist"},    {"TP1", "artist"},     {"TPOS", "disc"},      {"TPUB", "publisher"},
      {"TRCK", "track"},     {"TRK", "track"},      {"TSOA", "albumsort"}, {"TSOP", "authorsort"},
      {"TSOT", "titlesort"}, {"TYER", "year"},      {"title", "title"},    {"talb", "talb"},
      {"TXXX", "TXXX"},
  };
  // Known ID3 frame ids, both four-letter and three-letter, map to plain names; lower-case or
  // unknown keys pass through unchanged, so matching is case-sensitive.
  for (const auto& c : cases) EXPECT_EQ(MetadataKeyName(c.key), c.name) << c.key;
}

TEST(ProbeTexts, MetadataBlocks) {
  AVDictionary* d = nullptr;
  EXPECT_TRUE(MetadataBlock(d, "").empty());
  av_dict_set(&d, "language", "eng", 0);
  // The language key is always skipped; other keys are translated, padded to a fixed width and
  // indented two more spaces than the heading.
  EXPECT_TRUE(MetadataBlock(d, "  ").empty()) << "a language entry alone shows nothing";
  av_dict_set(&d, "TIT2", "Song", 0);
  av_dict_set(&d, "encoder", "x", 0);
  const std::vector<std::string> expected = {
      "  Metadata:",
      "    title           : Song",
      "    encoder         : x",
  };
  EXPECT_EQ(MetadataBlock(d, "  "), expected);
  av_dict_free(&d);
}

TEST(ProbeTexts, CodecTexts) {
  // MKTAG puts the first character in the low byte, so 'a','v','c','1' reads 0x31637661; a tag
  // without four printable characters prints only as four hex digits.
  EXPECT_EQ(CodecTagText(MKTAG('a', 'v', 'c', '1')), "avc1 / 0x31637661");
  EXPECT_EQ(CodecTagText(0x0002), "0x0002");
  EXPECT_EQ(CodecTagText(0), "0x0000");

  EXPECT_EQ(CodecText(AV_CODEC_ID_MPEG4, 0), "mpeg4(MPEG-4 part 2)");
  EXPECT_EQ(CodecText(AV_CODEC_ID_MP2, 0), "mp2(MP2 (MPEG audio layer 2))");
  EXPECT_EQ(CodecText(AV_CODEC_ID_MPEG2TS, 0), "mpeg2ts");
  // With no codec id, the text falls back to the tag text.
  EXPECT_EQ(CodecText(AV_CODEC_ID_NONE, MKTAG('X', 'Y', 'Z', 'W')), "XYZW / 0x575A5958");
  EXPECT_EQ(CodecText(AV_CODEC_ID_NONE, 7), "0x0007");
  // No decoder, but the id has a name of its own.
  EXPECT_EQ(CodecText(AV_CODEC_ID_BIN_DATA, 0), "bin_data");
}

TEST(LocalStandardTime, DateTimesToSeconds) {
  EXPECT_EQ(DateTimeToUnixSeconds(kUnixEpochDays, 0), 0);
  // Half a day past the epoch is 43200 s; the offset is subtracted, giving 43200 - 3600 = 39600
  // and 43200 + 18000 = 61200.
  EXPECT_EQ(DateTimeToUnixSeconds(kUnixEpochDays + 0.5, 0), 43200);
  EXPECT_EQ(DateTimeToUnixSeconds(kUnixEpochDays + 0.5, 3600), 39600);
  EXPECT_EQ(DateTimeToUnixSeconds(kUnixEpochDays + 0.5, -18000), 61200);
  // 2020-01-02 03:04:05 local standard time at UTC+1; fractions round to the nearest second.
  const double dt = 43832 + (3 * 3600 + 4 * 60 + 5.4) / 86400.0;
  // 5.4 s rounds down to 5; the UTC+1 offset then subtracts 3600 from the UTC reading.
  EXPECT_EQ(DateTimeToUnixSeconds(dt, 3600), 1577930645);
  EXPECT_EQ(DateTimeText(1577930645, 3600), "2020-01-02 03:04:05");
  EXPECT_EQ(DateTimeText(0, 0), "1970-01-01 00:00:00");
  EXPECT_EQ(DateTimeText(0, -3600), "1969-12-31 23:00:00");
}

// Daylight saving time never counts, in either hemisphere.
TEST(LocalStandardTime, OffsetOfStandardTime) {
  // The current TZ is saved, so the loop's changes can be undone afterwards.
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  const struct {
    const char* zone;
    int offset;
  } cases[] = {
      {"UTC0", 0},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 3600},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", 36000},
      {"EST5EDT,M3.2.0,M11.1.0", -18000},
      {"IST-5:30", 19800},
  };
  for (const auto& c : cases) {
    // In POSIX TZ strings the sign is reversed, so CET-1 means UTC+1, or 3600 s. The daylight
    // rules after the comma must not change the result.
    setenv("TZ", c.zone, 1);
    tzset();
    EXPECT_EQ(StandardTimeOffsetSeconds(), c.offset) << c.zone;
  }
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  // tzset is called again, so later code sees the restored zone and not the last one tried.
  tzset();
}

}  // namespace
}  // namespace marten
