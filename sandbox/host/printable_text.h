// Makes outside text safe to quote in a one-line message: control characters become escapes.
#pragma once

#include <string>
#include <string_view>

namespace sandbox {

// `text` with \n, \r, \t, \\ and every other byte below 0x20 or equal to 0x7f escaped (\xNN);
// printable text comes back unchanged.
std::string printableText(std::string_view text);

}  // namespace sandbox
