/*
 * Checks the text forms of player times. SecondsText writes whole seconds as hours, two-digit
 * minutes and two-digit seconds, and shows negative counts as zero. RoundedSeconds rounds
 * microseconds to the nearest second, with halves going to the even second, and PlayerTimeText
 * shows that rounded count.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "editing/PlayerTimeText.h"

namespace marten {
namespace {

TEST(PlayerTimeTextTest, WholeSecondsAsHoursMinutesSeconds) {
  const struct {
    int64_t Seconds;
    const char* Text;
  } cases[] = {
      {0, "0:00:00"},      {65, "0:01:05"},       {3599, "0:59:59"}, {3725, "1:02:05"},
      {36000, "10:00:00"}, {360000, "100:00:00"}, {-1, "0:00:00"},   {-3725, "0:00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(SecondsText(c.Seconds), c.Text) << c.Seconds;
}

TEST(PlayerTimeTextTest, PlayerTimesRoundToTheNearestSecondHalvesToEven) {
  const struct {
    int64_t Microseconds;
    int64_t Seconds;
    const char* Text;
  } cases[] = {
      {3725500000, 3726, "1:02:06"},  // a half to the even second above
      {3724500000, 3724, "1:02:04"},  // a half to the even second below
      {400000, 0, "0:00:00"},        {500000, 0, "0:00:00"},
      {500001, 1, "0:00:01"},        {1500000, 2, "0:00:02"},
      {2499999, 2, "0:00:02"},       {-1, 0, "0:00:00"},  // a duration the file does not give
      {-1500000, -2, "0:00:00"},     {INT64_MIN, INT64_MIN / 1000000 - 1, "0:00:00"},
  };
  // INT64_MIN / 1000000 truncates toward zero, so one less is the nearest second below, and the
  // lowest input still gives a count. -1500000 lies halfway and goes to the even -2.
  for (const auto& c : cases) {
    EXPECT_EQ(RoundedSeconds(c.Microseconds), c.Seconds) << c.Microseconds;
    EXPECT_EQ(PlayerTimeText(c.Microseconds), c.Text) << c.Microseconds;
  }
  // The reset text has two-digit hours, unlike the zero text "0:00:00".
  EXPECT_STREQ(kResetTimeText, "00:00:00");
}

}  // namespace
}  // namespace marten
