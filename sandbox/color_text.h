// Parsing and printing of colour texts as a player types them in the host console.
//
// Accepted forms (hex digits in either case, blanks around the text ignored):
//   "#RRGGBB"        alpha 255
//   "#RRGGBBAA"
//   "(R, G, B, A)"   four decimal numbers on the 0-255 scale, kept exactly (not rounded or clamped)
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "bakkesmod/wrappers/wrapperstructs.h"

namespace sandbox {

// The colour a text stands for, on the 0-255 scale; nothing if the text is not a colour.
std::optional<LinearColor> parseColorText(std::string_view text);

// "(R, G, B, A)" with each channel printed so that it reads back to the same float.
std::string formatColorText(LinearColor color);

}  // namespace sandbox
