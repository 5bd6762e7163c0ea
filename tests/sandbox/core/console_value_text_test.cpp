// Console values as typed: numbers, whole numbers for counts and sizes, and the three colour forms.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "sandbox/core/console_value_text.h"

namespace {

using sandbox::parseColorText;
using sandbox::parseNumberText;
using sandbox::wholeNumber;

// Decimals out of float range clamp instead of failing: "1e39" gives float max, "-1e39" its
// negative, and "1e-50" gives 0. Blanks around the number are allowed, but hex, inf, nan, a comma
// and a second number are refused.
TEST(NumberText, ReadsFiniteDecimalsOnly) {
  constexpr float kMax = std::numeric_limits<float>::max();
  struct Case {
    std::string text;
    std::optional<float> value;
  };
  const Case cases[] = {
      {"1", 1.0f},           {"-2.5", -2.5f},        {"+3", 3.0f},          {"1e3", 1000.0f},
      {" \t7\r\n", 7.0f},    {".5", 0.5f},           {"1e39", kMax},        {"-1e39", -kMax},
      {"1e-50", 0.0f},       {"", std::nullopt},     {"  ", std::nullopt},  {"inf", std::nullopt},
      {"nan", std::nullopt}, {"0x10", std::nullopt}, {"1,5", std::nullopt}, {"1 2", std::nullopt},
      {"e", std::nullopt},   {"--1", std::nullopt},  {"1e", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseNumberText(c.text), c.value);
  }
}

// Stricter than parseNumberText: no blanks, no plus sign and no decimal point. The bounds are
// inclusive, so with 1..240 the values 1 and 240 pass while 0 and 241 fail. "99999999999" is
// refused rather than wrapped.
TEST(WholeNumber, TheWholeTextWithinItsRange) {
  struct Case {
    std::string text;
    std::optional<int> value;
  };
  const Case cases[] = {
      {"1", 1},
      {"240", 240},
      {"0", std::nullopt},
      {"241", std::nullopt},
      {"", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"+5", std::nullopt},
      {"5x", std::nullopt},
      {"2.0", std::nullopt},
      {"-1", std::nullopt},
      {"99999999999", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(wholeNumber(c.text, 1, 240), c.value);
  }
  // Negative ranges work with the same inclusive bounds.
  EXPECT_EQ(wholeNumber("-3", -5, -1), -3);
}

TEST(Trim, DropsBlanksAroundOnly) {
  EXPECT_EQ(sandbox::trim(" \t a b \r\n"), "a b");
  EXPECT_EQ(sandbox::trim("   "), "");
  EXPECT_EQ(sandbox::trim("x"), "x");
}

// Hex forms read R, G, B and then an optional alpha, with 255 when it is left out; "#FFFF0000"
// shows that alpha comes last. The bracket form takes exactly four numbers, fractions allowed,
// with blanks around the whole text.
TEST(ColorText, ParsesTheThreeForms) {
  struct Case {
    const char* text;
    LinearColor expected;
  };
  const Case cases[] = {
      {"#FF6601", {255, 102, 1, 255}},
      {"#ff6601", {255, 102, 1, 255}},
      {"#00FFFFFF", {0, 255, 255, 255}},
      {"#FFFF0000", {255, 255, 0, 0}},
      {"(127.5, 102, 0, 255)", {127.5f, 102, 0, 255}},
      {"  (1,2,3,4)  ", {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto color = parseColorText(c.text);
    ASSERT_TRUE(color.has_value());
    EXPECT_EQ(color->R, c.expected.R);
    EXPECT_EQ(color->G, c.expected.G);
    EXPECT_EQ(color->B, c.expected.B);
    EXPECT_EQ(color->A, c.expected.A);
  }
}

TEST(ColorText, RefusesWhatIsNotAColour) {
  // Only six or eight hex digits after '#', or exactly four numbers inside closed brackets, are
  // accepted.
  for (const char* text : {"", "#", "#FF66", "#FF66011", "#GG6601", "FF6601", "(1, 2, 3)", "(1, 2, 3, 4, 5)",
                           "(1, x, 3, 4)", "(1, 2, 3, 4", "12"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parseColorText(text).has_value());
  }
}

TEST(ColorText, FormatReadsBackExactly) {
  // 0.1f and 1/3 have no short decimal form, so an exact read-back shows that formatColorText
  // writes enough digits for parseColorText to return the same floats.
  const LinearColor c{127.5f, 0.1f, 1.0f / 3.0f, 255};
  const auto back = parseColorText(sandbox::formatColorText(c));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->R, c.R);
  EXPECT_EQ(back->G, c.G);
  EXPECT_EQ(back->B, c.B);
  EXPECT_EQ(back->A, c.A);
}

}  // namespace
