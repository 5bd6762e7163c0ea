// Parsing of the decimal numbers a player types in the host console.
#pragma once

#include <optional>
#include <string_view>

namespace sandbox {

// A finite decimal number ("1", "-2.5", "1e3"), blanks around it ignored; nothing for any other text.
std::optional<float> parseNumberText(std::string_view text);

}  // namespace sandbox
