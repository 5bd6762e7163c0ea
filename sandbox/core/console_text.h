// Console text as a player types it in the host console: blanks, numbers and colours; and outside
// text made safe to show, escaped and cut in one-line messages or valid UTF-8 for drawing; and the
// lines of a player's host config.
//
// Colour texts (hex digits in either case, blanks around the text ignored):
//   "#RRGGBB"        alpha 255
//   "#RRGGBBAA"
//   "(R, G, B, A)"   four decimal numbers on the 0-255 scale, kept exactly (not rounded or clamped)
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bakkesmod/wrappers/wrapperstructs.h"

namespace sandbox {

// `s` without the blanks (spaces, tabs, line ends) around it.
std::string_view trim(std::string_view s);

// A finite decimal number ("1", "-2.5", "1e3"), blanks around it ignored; nothing for any other text.
// A number beyond float range gives the largest float of its sign.
std::optional<float> parseNumberText(std::string_view text);

// A whole decimal number from lo to hi that is the whole text (command-line counts and sizes).
std::optional<int> wholeNumber(std::string_view text, int lo, int hi);

// The colour a text stands for, on the 0-255 scale; nothing if the text is not a colour.
std::optional<LinearColor> parseColorText(std::string_view text);
// "(R, G, B, A)" with each channel printed so that it reads back to the same float.
std::string formatColorText(LinearColor color);

// A player's host config: one console line each, `name value` (the value optionally in double
// quotes), blank lines and '#' or "//" comments. Besides this plugin's variables it holds the host's
// and other plugins' variables and commands (`bind F2 "togglemenu settings"`, `plugin load spindrel`).
inline constexpr std::string_view kPluginVariablePrefix = "qdr_";

// The first word of a config line (blanks and a UTF-8 byte-order mark before it skipped); empty for
// a blank line or a comment.
std::string_view configLineName(std::string_view line);
// Whether a config line with this first word is one of this plugin's (the others are passed over).
bool isPluginLine(std::string_view name);

// `existing` config text with the plugin's lines set to `values` (name, value text), each written as
// `name "value"`: a line of the plugin's that names a variable in `values` is rewritten in place
// (later lines for the same name are dropped), values without a line are added at the end, and every
// other line stays byte for byte, its line end included. New lines end like the existing text's
// first line (CRLF or LF).
std::string mergeConfigText(std::string_view existing, const std::vector<std::pair<std::string, std::string>>& values);

// Outside text longer than this (after escaping) is cut in messages.
inline constexpr std::size_t kMaxShownBytes = 160;

// `text` for a one-line message: \n, \r, \t, \\, every other byte below 0x20 or equal to 0x7f, and
// every byte that is not part of valid UTF-8 escaped (\xNN); printable text comes back unchanged.
// Past `maxBytes` the rest is dropped and "...[cut, N bytes in all]" marks the cut.
std::string printableText(std::string_view text, std::size_t maxBytes = kMaxShownBytes);

// `text` with each byte that is not part of valid UTF-8 replaced by U+FFFD, for drawing labels.
std::string drawableText(std::string_view text);

// The length of the valid UTF-8 sequence that starts `text`, or 0 when its first byte starts none
// (overlong forms, surrogates and code points past U+10FFFF are not valid).
std::size_t utf8SequenceLength(std::string_view text);

}  // namespace sandbox
