// Outside text in messages and labels: escaped, cut with a mark, or made valid UTF-8 for drawing.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "sandbox/core/console_text.h"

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

// A player's host config as the host writes and players edit it: binds with quotes, comments, the
// host's and other plugins' variables, commands, Windows line ends.
const std::string kHostConfig =
    "// BakkesMod config\r\n"
    "bakkesmod_log_instantreplay \"0\"\r\n"
    "bind F2 \"togglemenu settings\"\r\n"
    "cl_rendering_scaleform_disabled \"0\"\r\n"
    "qdr_segmentnum \"3\"\r\n"
    "  # qdr_highlighter 0 (commented out: stays)\r\n"
    "plugin load spindrel\r\n"
    "otherplugin_color \"(1, 2, 3, 4)\"\r\n"
    "qdr_nolongerregistered \"1\"\r\n"
    "qdr_segmentnum \"5\"\r\n"
    "exec autoexec.cfg\r\n";

TEST(ConfigLines, FirstWordDecidesWhoseLineItIs) {
  struct Case {
    std::string line;
    std::string name;
    bool plugin;
  };
  const Case cases[] = {
      {"qdr_segmentnum 3", "qdr_segmentnum", true},
      {"  qdr_ar2_l\t\"#00FF00\"", "qdr_ar2_l", true},
      {"\xEF\xBB\xBFqdr_segmentnum 3", "qdr_segmentnum", true},
      {"bind F2 \"togglemenu settings\"", "bind", false},
      {"plugin load spindrel", "plugin", false},
      {"qdr", "qdr", false},
      {"QDR_segmentnum 1", "QDR_segmentnum", false},
      {"# qdr_segmentnum 3", "", false},
      {"// qdr_segmentnum 3", "", false},
      {"   ", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(printableText(c.line));
    EXPECT_EQ(sandbox::configLineName(c.line), c.name);
    EXPECT_EQ(sandbox::isPluginLine(sandbox::configLineName(c.line)), c.plugin);
  }
}

TEST(MergeConfigText, RewritesOnlyThePluginsLinesOfAHostConfig) {
  const std::vector<std::pair<std::string, std::string>> values = {
      {"qdr_segmentnum", "7"}, {"qdr_ar2_l", "#10203040"}, {"qdr_highlighter", "1"}};
  const std::string merged = sandbox::mergeConfigText(kHostConfig, values);
  EXPECT_EQ(merged,
            "// BakkesMod config\r\n"
            "bakkesmod_log_instantreplay \"0\"\r\n"
            "bind F2 \"togglemenu settings\"\r\n"
            "cl_rendering_scaleform_disabled \"0\"\r\n"
            "qdr_segmentnum \"7\"\r\n"
            "  # qdr_highlighter 0 (commented out: stays)\r\n"
            "plugin load spindrel\r\n"
            "otherplugin_color \"(1, 2, 3, 4)\"\r\n"
            "qdr_nolongerregistered \"1\"\r\n"
            "exec autoexec.cfg\r\n"
            "qdr_ar2_l \"#10203040\"\r\n"
            "qdr_highlighter \"1\"\r\n");
  // Saving again over the result changes nothing.
  EXPECT_EQ(sandbox::mergeConfigText(merged, values), merged);
}

TEST(MergeConfigText, NewFilesAndLastLinesWithoutALineEnd) {
  const std::vector<std::pair<std::string, std::string>> values = {{"qdr_segmentnum", "7"},
                                                                   {"qdr_ar2_l", "(1, 2, 3.5, 4)"}};
  EXPECT_EQ(sandbox::mergeConfigText("", values), "qdr_segmentnum \"7\"\nqdr_ar2_l \"(1, 2, 3.5, 4)\"\n");
  EXPECT_EQ(sandbox::mergeConfigText("bind F2 \"x\"", values),
            "bind F2 \"x\"\nqdr_segmentnum \"7\"\nqdr_ar2_l \"(1, 2, 3.5, 4)\"\n");
  // A rewritten last line gets a line end; an untouched one keeps having none.
  EXPECT_EQ(sandbox::mergeConfigText("qdr_ar2_l #000000\nqdr_segmentnum 1", values),
            "qdr_ar2_l \"(1, 2, 3.5, 4)\"\nqdr_segmentnum \"7\"\n");
  EXPECT_EQ(sandbox::mergeConfigText("qdr_ar2_l 1\nqdr_segmentnum 1\nbind x y", values),
            "qdr_ar2_l \"(1, 2, 3.5, 4)\"\nqdr_segmentnum \"7\"\nbind x y");
  // A byte-order mark before a rewritten first line stays.
  EXPECT_EQ(sandbox::mergeConfigText("\xEF\xBB\xBFqdr_segmentnum 1\n", {{"qdr_segmentnum", "2"}}),
            "\xEF\xBB\xBFqdr_segmentnum \"2\"\n");
}

}  // namespace
