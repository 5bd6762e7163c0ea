/*
 * Reads console values from text and prints colours back: trims blanks, parses finite decimal
 * floats and whole numbers within bounds, and parses colours in "#RRGGBB", "#RRGGBBAA" or "(R, G,
 * B, A)" form. parseColorText chooses the hex or tuple reader by the trimmed text's first
 * character, and the tuple reader gets each channel from parseNumberText, so channel parts follow
 * the same number rules. formatColorText prints the tuple form that parseColorText accepts. All
 * functions are stateless.
 */
#include "sandbox/core/console_value_text.h"

#include <fmt/format.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>

namespace sandbox {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::optional<float> parseNumberText(std::string_view text) {
  text = trim(text);
  if (text.empty()) return std::nullopt;
  // strtof wants a terminated string; also refuse hex floats, "inf" and "nan" spelled out.
  const std::string copy(text);
  for (char c : copy) {
    // Letters other than e and E are rejected here, so "inf", "nan" and hex floats never reach
    // strtof.
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return std::nullopt;
  }
  char* end = nullptr;
  errno = 0;
  float value = std::strtof(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  // A number too large for a float is still a number: the largest one, which the limits then clamp.
  if (std::isinf(value) && errno == ERANGE) value = std::copysign(std::numeric_limits<float>::max(), value);
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<int> wholeNumber(std::string_view text, int lo, int hi) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "7" with lo 1 and hi 5 fails the range check; "5x" fails because parsing stops before the end.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty() || value < lo || value > hi)
    return std::nullopt;
  return value;
}

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<LinearColor> parseHex(std::string_view digits) {
  if (digits.size() != 6 && digits.size() != 8) return std::nullopt;
  // Missing alpha digits leave alpha at 255; "#00000080" sets it to 128.
  float channels[4] = {0, 0, 0, 255};
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const int hi = hexDigit(digits[i]);
    const int lo = hexDigit(digits[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    channels[i / 2] = static_cast<float>(hi * 16 + lo);
  }
  return LinearColor{channels[0], channels[1], channels[2], channels[3]};
}

std::optional<LinearColor> parseTuple(std::string_view body) {
  float channels[4];
  for (int i = 0; i < 4; ++i) {
    const std::size_t comma = body.find(',');
    const bool last = i == 3;
    // Exactly three commas are needed: the fourth part must contain none and each earlier part
    // must end at one.
    if (last != (comma == std::string_view::npos)) return std::nullopt;
    const auto value = parseNumberText(last ? body : body.substr(0, comma));
    if (!value) return std::nullopt;
    channels[i] = *value;
    if (!last) body.remove_prefix(comma + 1);
  }
  return LinearColor{channels[0], channels[1], channels[2], channels[3]};
}

}  // namespace

std::optional<LinearColor> parseColorText(std::string_view text) {
  text = trim(text);
  // After trimming, a leading '#' picks the hex reader; otherwise the text must be wrapped in
  // parentheses, else it is not a colour.
  if (text.size() >= 2 && text.front() == '#') return parseHex(text.substr(1));
  if (text.size() >= 2 && text.front() == '(' && text.back() == ')') return parseTuple(text.substr(1, text.size() - 2));
  return std::nullopt;
}

std::string formatColorText(LinearColor c) { return fmt::format("({}, {}, {}, {})", c.R, c.G, c.B, c.A); }

}  // namespace sandbox
