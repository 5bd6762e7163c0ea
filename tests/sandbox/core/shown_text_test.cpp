// Outside text in messages and labels: escaped, cut with a mark, or made valid UTF-8 for drawing.
#include <gtest/gtest.h>

#include <string>

#include "sandbox/core/shown_text.h"

namespace {

using sandbox::drawableText;
using sandbox::printableText;
using sandbox::utf8SequenceLength;

TEST(PrintableText, EscapesWhatWouldBreakTheLine) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"a\nb\r\tc\\", "a\\nb\\r\\tc\\\\"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"\x7f", "\\x7f"},
      {"gr\xC3\xBC\xC3\x9F", "gr\xC3\xBC\xC3\x9F"},  // valid UTF-8 stays
      {"\xF0\x9F\x9A\x97", "\xF0\x9F\x9A\x97"},      // four bytes
      {"bad\xFF", "bad\\xff"},                       // never part of UTF-8
      {"\xC0\xAF", "\\xc0\\xaf"},                    // overlong
      {"\xED\xA0\x80", "\\xed\\xa0\\x80"},           // a surrogate
      {"\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
      {"cut\xE2\x82", "cut\\xe2\\x82"},              // a sequence cut short
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(printableText(c.text), c.shown);
  }
}

TEST(PrintableText, CutsLongTextWithAMark) {
  EXPECT_EQ(printableText(std::string(sandbox::kMaxShownBytes, 'x')), std::string(sandbox::kMaxShownBytes, 'x'));
  const std::string huge(50u << 20, 'v');  // 50 MB
  const std::string shown = printableText(huge);
  // Built by appending: g++ 12 at -O2 mistakes `std::string(n, c) + "..."` for an out-of-bounds copy.
  std::string expected(sandbox::kMaxShownBytes, 'v');
  expected += "...[cut, 52428800 bytes in all]";
  EXPECT_EQ(shown, expected);
  // Never inside an escape or a UTF-8 sequence: whole ones only, the last may end past the limit.
  EXPECT_EQ(printableText("ab\ncd", 3), "ab\\n...[cut, 5 bytes in all]");
  EXPECT_EQ(printableText("a\xC3\xBC\xC3\xBC", 2), "a\xC3\xBC...[cut, 5 bytes in all]");
}

TEST(DrawableText, ReplacesUndecodableBytes) {
  EXPECT_EQ(drawableText("t 1.00 s"), "t 1.00 s");
  EXPECT_EQ(drawableText("sc\xFF.json"), "sc\xEF\xBF\xBD.json");
  EXPECT_EQ(drawableText("\xE2\x82"), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(drawableText("\xE2\x82\xAC"), "\xE2\x82\xAC");
}

TEST(Utf8SequenceLength, Boundaries) {
  struct Case {
    const char* bytes;
    std::size_t length;
  };
  const Case cases[] = {{"A", 1},
                        {"\xC2\x80", 2},
                        {"\xC1\xBF", 0},
                        {"\xDF\xBF", 2},
                        {"\xE0\x9F\xBF", 0},
                        {"\xE0\xA0\x80", 3},
                        {"\xED\x9F\xBF", 3},
                        {"\xED\xA0\x80", 0},
                        {"\xF0\x8F\xBF\xBF", 0},
                        {"\xF0\x90\x80\x80", 4},
                        {"\xF4\x8F\xBF\xBF", 4},
                        {"\xF4\x90\x80\x80", 0},
                        {"\xF5\x80\x80\x80", 0},
                        {"\x80", 0},
                        {"\xC2", 0},
                        {"\xC2\x41", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(printableText(c.bytes));
    EXPECT_EQ(utf8SequenceLength(c.bytes), c.length);
  }
}

}  // namespace
