#include <gtest/gtest.h>

#include "codec/Bitmap24.h"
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
      {-7, "Error number -7 occurred"},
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

}  // namespace
}  // namespace marten
