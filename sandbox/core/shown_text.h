// Outside text made safe to show: escaped and cut for one-line messages, or valid UTF-8 for drawing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sandbox {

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
