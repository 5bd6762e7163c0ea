// Console values as a player types them in the host console: blanks, numbers and colours.
//
// Colour texts (hex digits in either case, blanks around the text ignored):
//   "#RRGGBB"        alpha 255
//   "#RRGGBBAA"
//   "(R, G, B, A)"   four decimal numbers on the 0-255 scale, kept exactly (not rounded or clamped)
#pragma once

#include <optional>
#include <string>
#include <string_view>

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

}  // namespace sandbox
