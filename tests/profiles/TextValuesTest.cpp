#include <gtest/gtest.h>

#include "profiles/TextValues.h"

namespace marten {
namespace {

TEST(TextValuesTest, IntegersAcceptOnlyWholeDecimalText) {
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

TEST(TextValuesTest, NumbersTakeAPointAndNothingElse) {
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

TEST(TextValuesTest, EvenGoesTowardZero) {
  EXPECT_EQ(Even(7), 6);
  EXPECT_EQ(Even(-7), -6);
  EXPECT_EQ(Even(8), 8);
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
