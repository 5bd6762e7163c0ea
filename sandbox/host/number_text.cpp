/*
 * Trims blanks at both ends and refuses any character other than digits, '.', signs and 'e'/'E'.
 * It then hands the rest to strtof and keeps the result only when every character was used and the
 * value is finite.
 */
#include "number_text.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

namespace sandbox {

std::optional<float> parseNumberText(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  // strtof wants a terminated string; also refuse hex floats, "inf" and "nan" spelled out.
  const std::string copy(text);
  for (char c : copy) {
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' ||
          c == 'E'))
      return std::nullopt;
  }
  char* end = nullptr;
  const float value = std::strtof(copy.c_str(), &end);
  // "1e" passes the character check, but strtof stops after the "1", so `end` falls short; "1e50"
  // overflows a float to infinity and is refused by isfinite.
  if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace sandbox
