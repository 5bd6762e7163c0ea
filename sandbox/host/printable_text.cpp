/*
 * Walks the text byte by byte, turning newline, return, tab and backslash into two-character
 * escapes and other control bytes into \xNN, so the result stays on one line.
 */
#include "printable_text.h"

#include <fmt/format.h>

namespace sandbox {

std::string printableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (byte < 0x20 || byte == 0x7f) {
      out += fmt::format("\\x{:02x}", byte);
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace sandbox
