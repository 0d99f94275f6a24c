/*
 * Checks the functions that turn a conversion report into the progress window's texts. Durations
 * are in microseconds and sizes in bytes. ProgressTextsOf combines the percent, times, size, task
 * count and path of one report, while TTaskRate keeps successive reports to estimate speed and
 * time left.
 */
#include <gtest/gtest.h>

#include "dialogs/ProgressTexts.h"

namespace marten {
namespace {

TEST(ProgressTexts, TextsOfAReport) {
  TProgressInfo info;
  info.TaskIndex = 1;
  // 30.5 s of 61 s: the seconds are truncated to 30, and the percent is 50.
  info.CurrentDuration = 30'500'000;
  info.TotalDuration = 61'000'000;
  // Bytes are divided by 1000 and truncated, giving 1536 kb.
  info.TotalSize = 1'536'000;
  const TProgressTexts t = ProgressTextsOf(info, 3, QStringLiteral("/videos/clip.avi"));
  EXPECT_EQ(t.Percent, 50);
  EXPECT_EQ(PercentText(t.Percent), QStringLiteral("50%"));
  EXPECT_EQ(t.Time, QStringLiteral("30 Second"));
  EXPECT_EQ(t.Length, QStringLiteral("61 Second"));
  EXPECT_EQ(t.Size, QStringLiteral("1536 kb"));
  // TaskIndex is zero-based, so index 1 of 3 shows as [2/3].
  EXPECT_EQ(t.Count, QStringLiteral("[2/3]"));
  EXPECT_EQ(t.Output, QStringLiteral("/videos/clip.avi"));
  EXPECT_TRUE(t.Speed.isEmpty());
  EXPECT_TRUE(t.TimeLeft.isEmpty());
}

// The percent truncates (999'999 of 1'000'000 gives 99), is capped at 100, and is -1 when the
// total is zero or negative.
TEST(ProgressTexts, PercentWithinTheBarAndNoneWithoutALength) {
  const struct {
    int64_t current, total;
    int percent;
  } cases[] = {
      {0, 1'000'000, 0},
      {999'999, 1'000'000, 99},
      {1'000'000, 1'000'000, 100},
      {1'500'000, 1'000'000, 100},  // the estimate fell short
      {500'000, 0, -1},
      {500'000, -1, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProgressPercent(c.current, c.total), c.percent) << c.current << " / " << c.total;
  }
  TProgressInfo unknown;
  unknown.TaskIndex = 0;
  unknown.CurrentDuration = 12'000'000;
  unknown.TotalDuration = -1;
  const TProgressTexts t = ProgressTextsOf(unknown, 1, QStringLiteral("a.avi"));
  EXPECT_EQ(t.Percent, -1);
  EXPECT_EQ(t.Time, QStringLiteral("12 Second"));
  EXPECT_TRUE(t.Length.isEmpty());
}

TEST(ProgressTexts, LongPathsAreShortenedKeepingTheExtension) {
  // 60 characters: the first 44, "..", then the extension with its point.
  const QString path =
      QStringLiteral("/home/someone/Videos/holidays/2024/summer_day_one_clip_a.avi");
  ASSERT_EQ(path.size(), 60);
  // 44 characters plus ".." plus ".avi" gives 50. A path of 50 characters is kept, and one of 51
  // is cut.
  EXPECT_EQ(ShortenedFileName(path), path.left(44) + QStringLiteral("...avi"));
  EXPECT_EQ(ShortenedFileName(path).size(), 50);

  const QString fifty = QString(46, QLatin1Char('a')) + QStringLiteral(".avi");
  ASSERT_EQ(fifty.size(), 50);
  EXPECT_EQ(ShortenedFileName(fifty), fifty);
  const QString fiftyOne = QLatin1Char('/') + fifty;
  EXPECT_EQ(ShortenedFileName(fiftyOne), fiftyOne.left(44) + QStringLiteral("...avi"));

  // A point in a folder name is no extension.
  const QString noExtension = QStringLiteral("/media/disc.one/") + QString(40, QLatin1Char('b'));
  EXPECT_EQ(ShortenedFileName(noExtension), noExtension.left(44) + QStringLiteral(".."));
  // A character outside the basic plane at the cut stays whole.
  const QString emoji = QString(43, QLatin1Char('c')) + QString::fromUtf8("\U0001F3AC") +
                        QString(10, QLatin1Char('d')) + QStringLiteral(".mkv");
  // The emoji is a surrogate pair at UTF-16 positions 43 and 44, so the cut moves back to 43
  // rather than split it.
  EXPECT_EQ(ShortenedFileName(emoji), emoji.left(43) + QStringLiteral("...mkv"));
}

TEST(ProgressTexts, CountsClocksAndSummaries) {
  EXPECT_EQ(TaskCountText(0, 1), QStringLiteral("[1/1]"));
  EXPECT_EQ(KilobytesText(999), QStringLiteral("0 kb"));
  EXPECT_EQ(TimeLeftText(65'000'000), QStringLiteral("0:01:05"));
  EXPECT_EQ(TimeLeftText(3725'000'000), QStringLiteral("1:02:05"));
  EXPECT_EQ(TimeLeftText(0), QStringLiteral("0:00:00"));
  EXPECT_EQ(BatchSummaryText(3, 0, 3), QStringLiteral("3 of 3 files converted."));
  EXPECT_EQ(BatchSummaryText(2, 1, 3), QStringLiteral("2 of 3 files converted; 1 failed."));
  EXPECT_EQ(BatchSummaryText(0, 1, 1), QStringLiteral("0 of 1 file converted; 1 failed."));
}

TEST(ProgressTexts, SpeedAndTimeLeftFromTheReports) {
  TTaskRate rate;
  // Add takes the output position in microseconds and a clock in milliseconds; speed needs two
  // reports.
  rate.Add(1'000'000, 10'000);
  EXPECT_EQ(rate.Speed(), 0);  // one report says nothing about speed
  EXPECT_EQ(rate.RemainingUs(1'000'000, 10'000'000), -1);
  rate.Add(6'000'000, 12'000);  // 5 s of output in 2 s
  // 5'000'000 us of output over 2000 ms gives 2.5. The remaining 5 s of output at 2.5 then takes 2
  // s.
  EXPECT_DOUBLE_EQ(rate.Speed(), 2.5);
  EXPECT_EQ(SpeedText(rate.Speed()), QStringLiteral("2.5x"));
  EXPECT_EQ(rate.RemainingUs(6'000'000, 11'000'000), 2'000'000);
  EXPECT_EQ(TimeLeftText(rate.RemainingUs(6'000'000, 11'000'000)), QStringLiteral("0:00:02"));
  EXPECT_EQ(TimeLeftText(1), QStringLiteral("0:00:01"));  // rounded up
  EXPECT_EQ(rate.RemainingUs(6'000'000, -1), -1);
  rate.Restart();
  // Restart forgets the earlier report, so the 48 s gap is not measured. 1 s over 500 ms then
  // gives 2.0.
  rate.Add(7'000'000, 60'000);  // after a pause: the paused time does not count
  EXPECT_EQ(rate.Speed(), 0);
  rate.Add(8'000'000, 60'500);
  EXPECT_DOUBLE_EQ(rate.Speed(), 2.0);
  EXPECT_TRUE(SpeedText(0).isEmpty());
  EXPECT_TRUE(TimeLeftText(-1).isEmpty());
}

}  // namespace
}  // namespace marten
