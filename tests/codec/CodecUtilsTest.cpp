#include <gtest/gtest.h>

#include "base/Bitmap24.h"
#include "codec/CodecUtils.h"
#include "codec/FFmpeg.h"

namespace marten {
namespace {

TEST(LibraryErrorText, FixedTableAndFallback) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {-1163346256, "Not yet implemented in FFmpeg"},
      {-10043, "Unsupported network protocol"},
      {-42, "Unknown format"},
      {-33, "Number syntax expected in filename"},
      {-32, "End of file"},
      {-22, "Invalid data found when processing input"},
      {-12, "Not enough memory"},
      {-5, "I/O error"},
      {-2, "No such file or directory"},
      // The same meanings under the numbers the current library uses.
      {AVERROR_EOF, "End of file"},
      {AVERROR_INVALIDDATA, "Invalid data found when processing input"},
      {AVERROR_DEMUXER_NOT_FOUND, "Unknown format"},
      {AVERROR_PROTOCOL_NOT_FOUND, "Unsupported network protocol"},
      // Others: the classic text, then the system's own words where it has any.
      {-7, "Error number -7 occurred (Argument list too long)"},
      {AVERROR(ENOSPC), "Error number -28 occurred (No space left on device)"},
      {AVERROR(ENAMETOOLONG), "Error number -36 occurred (File name too long)"},
      {AVERROR_BSF_NOT_FOUND, "Error number -1179861752 occurred (Bitstream filter not found)"},
      {-999999, "Error number -999999 occurred"},
      {1234, "Error number 1234 occurred"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LibraryErrorText("in.avi", c.code), std::string("in.avi: ") + c.text) << c.code;
  }
}

TEST(TimeText, FormatsMicroseconds) {
  EXPECT_EQ(TimeText(kNoTimestamp), "N/A");
  EXPECT_EQ(TimeText(0), "00:00:00.000");
  EXPECT_EQ(TimeText(3723456789LL), "01:02:03.456");
  EXPECT_EQ(TimeText(999), "00:00:00.000");
  EXPECT_EQ(TimeText(90061001000LL), "25:01:01.001");  // hours are not wrapped at 24
  EXPECT_EQ(TimeText(100LL * 3600 * 1000000), "100:00:00.000");
}

TEST(MediaTypeName, NamesAndUnknown) {
  EXPECT_STREQ(MediaTypeName(0), "Video");
  EXPECT_STREQ(MediaTypeName(1), "Audio");
  EXPECT_STREQ(MediaTypeName(2), "Data");
  EXPECT_STREQ(MediaTypeName(3), "Subtitle");
  EXPECT_STREQ(MediaTypeName(4), "Attachment");
  EXPECT_STREQ(MediaTypeName(-1), "Unknown");
  EXPECT_STREQ(MediaTypeName(5), "Unknown");
}

TEST(Bitmap24, RowsArePaddedToFourBytes) {
  const struct {
    int width, stride;
  } cases[] = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {321, 964}, {320, 960}};
  for (const auto& c : cases) {
    TBitmap24 b(c.width, 3);
    EXPECT_EQ(b.Stride(), c.stride) << c.width;
    EXPECT_EQ(b.SizeInBytes(), static_cast<size_t>(c.stride) * 3);
  }
  TBitmap24 b(2, 2);
  b.Fill(1, 2, 3);
  EXPECT_EQ(b.Scanline(1)[0], 1);
  EXPECT_EQ(b.Scanline(1)[4], 2);
  EXPECT_EQ(b.Scanline(1)[5], 3);
  EXPECT_EQ(b.Scanline(1)[6], 0);  // padding untouched
}

TEST(TextHelpers, TrimAndCase) {
  EXPECT_EQ(Trim(" \t\r\nab c\n\x01"), "ab c");
  EXPECT_EQ(Trim(""), "");
  EXPECT_TRUE(SameText("LibX264", "libx264"));
  EXPECT_FALSE(SameText("libx264", "libx26"));
}

TEST(TextHelpers, LinesEndAtEveryKindOfBreak) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitLines("a\r\nb\rc\nd"), (V{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitLines("a\n\nb"), (V{"a", "", "b"}));
  EXPECT_EQ(SplitLines("a\r\n"), (V{"a"}));  // no line after the last break
  EXPECT_EQ(SplitLines("a\n\n"), (V{"a", ""}));
  EXPECT_EQ(SplitLines(" a \n"), (V{" a "}));
  EXPECT_TRUE(SplitLines("").empty());
  EXPECT_EQ(SplitLines("a<CRLF>b", "<CRLF>"), (V{"a", "b"}));
  EXPECT_EQ(SplitLines("a\r<CRLF>b", "<CRLF>"), (V{"a", "", "b"}));
  EXPECT_EQ(SplitLines("a<CRLF>b"), (V{"a<CRLF>b"}));
}

TEST(CodecUtils, IntegersAcceptOnlyWholeDecimalText) {
  struct {
    const char* Text;
    std::optional<int> Expected;
  } cases[] = {
      {"44100", 44100},
      {"-1", -1},
      {"+7", 7},
      {"0", 0},
      {"2147483647", 2147483647},
      {"2147483648", std::nullopt},
      {"44.1", std::nullopt},
      {"44100 Hz", std::nullopt},
      {" 1", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {"0x10", std::nullopt},
      {"as source", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseInteger(c.Text), c.Expected) << c.Text;
}

TEST(CodecUtils, WideIntegersFollowTheSameRule) {
  EXPECT_EQ(ParseInteger64("9000000000"), 9000000000LL);
  EXPECT_EQ(ParseInteger64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(ParseInteger64("+12"), 12);
  for (const char* bad : {"9223372036854775808", "", "-", "+-1", " 1", "1.0", "0x10"}) {
    EXPECT_EQ(ParseInteger64(bad), std::nullopt) << bad;
  }
}

TEST(CodecUtils, NumbersTakeAPointAndNothingElse) {
  struct {
    const char* Text;
    std::optional<double> Expected;
  } cases[] = {
      {"29.97", 29.97},      {"44.1", 44.1},        {"12", 12.0},           {"-0.5", -0.5},
      {".5", 0.5},           {"1e3", 1000.0},       {"+2.5", 2.5},          {"29,97", std::nullopt},
      {"inf", std::nullopt}, {"nan", std::nullopt}, {"1.5 ", std::nullopt}, {"", std::nullopt},
      {"-", std::nullopt},   {"+-2", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseNumber(c.Text), c.Expected) << c.Text;
}

}  // namespace
}  // namespace marten
