/*
 * Validates UTF-8 one sequence at a time and uses it to build two forms of outside text: an
 * escaped, length-capped one for one-line messages and one with invalid bytes replaced for
 * drawing. Both walk the text from its start. Each step moves on by the length utf8SequenceLength
 * reports, or by one byte when it reports 0.
 */
#include "sandbox/core/shown_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>

namespace sandbox {

std::size_t utf8SequenceLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80) return 1;
  std::size_t length = 0;
  unsigned lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
  // 0xC0 and 0xC1 fall to the else branch, since they could only start overlong two-byte forms.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut short by the end of the text is invalid, so only its first byte is escaped or
  // replaced.
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    // Only the second byte has a narrowed range; later bytes need only lie in 0x80-0xBF. Example:
    // E0 9F 80 fails at the second byte, since 0x9F is below 0xA0.
    if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF)) return 0;
  }
  return length;
}

std::string printableText(std::string_view text, std::size_t maxBytes) {
  std::string out;
  out.reserve(std::min(text.size(), maxBytes) + 8);
  std::size_t i = 0;
  // The cap is tested before each step, so the output can pass maxBytes by at most 3 bytes, when a
  // 4-byte escape or sequence starts one byte under it.
  while (i < text.size() && out.size() < maxBytes) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    std::size_t length = 1;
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
    } else if ((length = utf8SequenceLength(text.substr(i))) == 0) {
      length = 1;
      out += fmt::format("\\x{:02x}", byte);
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  // i short of the end means the cap stopped the loop. The note gives the input's full size, not
  // the escaped size.
  if (i < text.size()) out += fmt::format("...[cut, {} bytes in all]", text.size());
  return out;
}

std::string drawableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8SequenceLength(text.substr(i));
    if (length == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD REPLACEMENT CHARACTER
      // Moving on one byte lets the next byte start a valid sequence, so a bad lead byte costs one
      // replacement only.
      ++i;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

}  // namespace sandbox
