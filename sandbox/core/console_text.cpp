/*
 * Parses and prints console text: trims blanks, reads decimal and whole numbers, reads colours in
 * hex or tuple form and prints them as tuples, and rewrites the plugin's lines in a config text.
 * parseColorText picks parseHex or parseTuple by the first character, and parseTuple reads each
 * channel through parseNumberText. printableText and drawableText both use utf8SequenceLength to
 * decide how many bytes pass through unchanged; the first escapes the rest and the second replaces
 * it. mergeConfigText finds the plugin's lines with configLineName and isPluginLine. No state is
 * shared between calls.
 */
#include "sandbox/core/console_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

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
  // Malformed mixes of allowed characters, such as "1-2" or a lone "e", pass this filter and are
  // caught below when strtof stops before the end.
  for (char c : copy) {
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return std::nullopt;
  }
  char* end = nullptr;
  // errno is cleared first so that an ERANGE seen after the call can only come from this strtof.
  errno = 0;
  float value = std::strtof(copy.c_str(), &end);
  // A partial parse fails: for "1.5.2" strtof stops after "1.5", so nothing is returned.
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  // A number too large for a float is still a number: the largest one, which the limits then clamp.
  if (std::isinf(value) && errno == ERANGE) value = std::copysign(std::numeric_limits<float>::max(), value);
  if (!std::isfinite(value)) return std::nullopt;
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
  // Only 6 or 8 digits are accepted; "#FFF" gives nothing.
  if (digits.size() != 6 && digits.size() != 8) return std::nullopt;
  // Alpha starts at 255, so six digits give an opaque colour: "#FF8000" reads as (255, 128, 0,
  // 255).
  float channels[4] = {0, 0, 0, 255};
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const int hi = hexDigit(digits[i]);
    const int lo = hexDigit(digits[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // The pairs at i = 0, 2, 4, 6 fill channels 0 to 3; "80" gives 8 * 16 + 0 = 128.
    channels[i / 2] = static_cast<float>(hi * 16 + lo);
  }
  return LinearColor{channels[0], channels[1], channels[2], channels[3]};
}

std::optional<LinearColor> parseTuple(std::string_view body) {
  float channels[4];
  for (int i = 0; i < 4; ++i) {
    const std::size_t comma = body.find(',');
    const bool last = i == 3;
    // Each of the first three parts must end at a comma and the fourth must have none. For "1,2,3"
    // the third pass finds no comma while not last and fails; for "1,2,3,4,5" the fourth pass
    // still sees a comma and fails.
    if (last != (comma == std::string_view::npos)) return std::nullopt;
    // parseNumberText trims each part, so "( 1, 2 ,3, 4)" is read; values are not clamped, so 300
    // stays 300.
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
  // A size of at least 2 means at least one character follows '#'; a lone "#" matches neither form
  // and gives nothing.
  if (text.size() >= 2 && text.front() == '#') return parseHex(text.substr(1));
  if (text.size() >= 2 && text.front() == '(' && text.back() == ')') return parseTuple(text.substr(1, text.size() - 2));
  return std::nullopt;
}

std::string formatColorText(LinearColor c) { return fmt::format("({}, {}, {}, {})", c.R, c.G, c.B, c.A); }

std::size_t utf8SequenceLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80) return 1;
  std::size_t length = 0;
  unsigned lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
  // C0 and C1 could only start overlong two-byte forms, and F5 and above start nothing, so those
  // leads, like a continuation byte 80-BF in lead position, give 0.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    // E0 followed by a byte below A0 would encode a code point under U+0800, which two bytes
    // already cover.
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
    // ED followed by A0-BF would encode U+D800-U+DFFF.
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    // F0 followed by a byte below 90 would encode a code point under U+10000.
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut short by the end of the text counts as invalid.
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    // Only the second byte has a narrowed range; later bytes must be 80-BF. The bytes E2 82 AC
    // give 3.
    if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF)) return 0;
  }
  return length;
}

std::string printableText(std::string_view text, std::size_t maxBytes) {
  std::string out;
  out.reserve(std::min(text.size(), maxBytes) + 8);
  std::size_t i = 0;
  // The limit is checked before each step and an escape or sequence is appended whole, so the
  // output can pass maxBytes a little: at 159 of 160 bytes, a 0x1f byte still adds four
  // characters, giving 163.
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
  // The marker gives the input's byte count, not the escaped length.
  if (i < text.size()) out += fmt::format("...[cut, {} bytes in all]", text.size());
  return out;
}

std::string drawableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8SequenceLength(text.substr(i));
    // Each invalid byte is replaced on its own: a truncated E2 82 becomes two U+FFFD, one for each
    // byte.
    if (length == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD REPLACEMENT CHARACTER
      ++i;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

std::optional<int> wholeNumber(std::string_view text, int lo, int hi) {
  int value = 0;
  // from_chars takes a leading '-' but no '+' and no blanks, so "+5" and " 5" fail; a value
  // outside int range also fails.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty() || value < lo || value > hi)
    return std::nullopt;
  return value;
}

std::string_view configLineName(std::string_view line) {
  // The byte-order mark is dropped before trimming, so a config's first line still yields its
  // name.
  if (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
  line = trim(line);
  // Blank and comment lines give an empty name, which isPluginLine rejects, so they are copied
  // unchanged.
  if (line.empty() || line.front() == '#' || line.substr(0, 2) == "//") return {};
  std::size_t end = 0;
  while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
  return line.substr(0, end);
}

bool isPluginLine(std::string_view name) {
  return name.substr(0, kPluginVariablePrefix.size()) == kPluginVariablePrefix;
}

std::string mergeConfigText(std::string_view existing, const std::vector<std::pair<std::string, std::string>>& values) {
  const std::size_t firstEnd = existing.find('\n');
  // The line-end style is taken from the first line only; text with no '\n' at all gets LF.
  const bool crlf = firstEnd != std::string_view::npos && firstEnd > 0 && existing[firstEnd - 1] == '\r';
  const std::string_view newline = crlf ? "\r\n" : "\n";
  auto line = [](const std::pair<std::string, std::string>& value) {
    return fmt::format("{} \"{}\"", value.first, value.second);
  };
  std::vector<bool> written(values.size(), false);
  std::string out;
  out.reserve(existing.size() + values.size() * 32);
  std::string_view rest = existing;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    // `whole` keeps its '\n', so lines that are not rewritten are copied byte for byte.
    const std::string_view whole = rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
    rest.remove_prefix(whole.size());
    std::string_view text = whole, ending;
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1), ending = whole.substr(text.size());
    // `ending` becomes "\n", "\r\n", or empty for a last line without a line end.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1), ending = whole.substr(text.size());
    const std::string_view name = configLineName(text);
    // The first entry in `values` with this name is the one used.
    const auto known = std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.first == name; });
    // Lines of other plugins and the host, and the plugin's lines for names missing from `values`,
    // are all kept.
    if (!isPluginLine(name) || known == values.end()) {
      out += whole;  // not ours, or a name this plugin does not register: as it was
      continue;
    }
    const auto index = static_cast<std::size_t>(known - values.begin());
    if (written[index]) continue;  // a later line would override the one just written
    written[index] = true;
    // configLineName skips a byte-order mark, so a rewritten first line keeps the one it had.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") out += "\xEF\xBB\xBF";
    out += line(*known);
    // A rewritten line keeps its own line end; a last line that had none gets the file's newline.
    out += ending.empty() ? newline : ending;
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (written[i]) continue;
    // For existing text "bind F2 x" with no line end, a newline is added first, then `qdr_b "2"`
    // and its own newline.
    if (!out.empty() && out.back() != '\n') out += newline;  // the file's last line had no line end
    out += line(values[i]);
    out += newline;
  }
  return out;
}

}  // namespace sandbox
