/*
 * Checks two text helpers: Even takes an odd number one step toward zero and leaves an even one
 * alone, and SplitChoiceList cuts a comma list into items with empty items and spaces kept, while
 * an empty text gives no items at all.
 */
#include <gtest/gtest.h>

#include "profiles/TextValues.h"

namespace marten {
namespace {

TEST(TextValuesTest, EvenGoesTowardZero) {
  EXPECT_EQ(Even(7), 6);
  EXPECT_EQ(Even(-7), -6);
  EXPECT_EQ(Even(8), 8);
  // 1 is odd, so it goes toward zero to 0 rather than up to 2.
  EXPECT_EQ(Even(1), 0);
}

TEST(TextValuesTest, ChoiceListsKeepEveryCharacter) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitChoiceList("as source,8000,11025,22050,44100,48000"),
            (V{"as source", "8000", "11025", "22050", "44100", "48000"}));
  EXPECT_EQ(SplitChoiceList("320x240,"), (V{"320x240", ""}));  // the trailing comma counts
  EXPECT_EQ(SplitChoiceList(",a"), (V{"", "a"}));
  EXPECT_EQ(SplitChoiceList(" a , b"), (V{" a ", " b"}));  // nothing trimmed
  EXPECT_EQ(SplitChoiceList("null"), (V{"null"}));
  EXPECT_TRUE(SplitChoiceList("").empty());
}

}  // namespace
}  // namespace marten
