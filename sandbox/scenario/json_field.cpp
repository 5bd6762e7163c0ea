/*
 * Reads JSON input into the sandbox's types one field at a time. Each JsonField carries the path
 * of the value it reads, and at() extends that path while the caller descends, so a failure deep
 * in a file names a path such as "frames[2].car.rotation[1]". Every reader checks the kind and
 * range of its value and throws JsonFieldError with that path when they are wrong. parseJsonText
 * first counts a document's values in a SAX pass and refuses it above kMaxJsonValues, then builds
 * the tree, turning the library's parse errors into one-line failures whose echoed token is made
 * printable.
 */
#include "sandbox/scenario/json_field.h"

#include "sandbox/core/shown_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace sandbox {

// Keys come from the file: quoted so that a message stays on one line whatever they hold.
JsonField JsonField::at(const std::string& key) const {
  // The root path is empty, so no leading dot is added: at("canvas") gives "canvas", and its
  // at("width") gives "canvas.width".
  const std::string shown = printableText(key);
  return JsonField(path_.empty() ? shown : path_ + "." + shown);
}

// An index is appended without a dot: "frames" becomes "frames[2]".
JsonField JsonField::at(std::size_t index) const { return JsonField(fmt::format("{}[{}]", path_, index)); }

void JsonField::fail(const std::string& problem) const { throw JsonFieldError{path_, problem}; }

// A key missing from `allowed` fails at its own path, so {"colour": 1} at the top fails as
// "colour: unknown field".
void JsonField::expectObject(const Json& j, std::initializer_list<const char*> allowed) const {
  if (!j.is_object()) fail("expected an object");
  for (const auto& item : j.items()) {
    bool known = false;
    for (const char* name : allowed) known = known || item.key() == name;
    if (!known) at(item.key()).fail("unknown field");
  }
}

float JsonField::number(const Json& j) const {
  if (!j.is_number()) fail("expected a number");
  const double v = j.get<double>();
  // Refuses non-finite values and magnitudes beyond a float, so the cast below keeps the value's
  // size: 1e39 fails while 1e38 passes.
  if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max()) fail("number out of range");
  return static_cast<float>(v);
}

double JsonField::number(const Json& j, double lo, double hi) const {
  if (!j.is_number()) fail("expected a number");
  const double v = j.get<double>();
  // Written as a negated range test, so a value that compares false with both bounds fails as
  // well.
  if (!(v >= lo && v <= hi)) fail(fmt::format("expected a number from {} to {}", lo, hi));
  return v;
}

std::int32_t JsonField::integer(const Json& j, std::int64_t lo, std::int64_t hi) const {
  if (!j.is_number_integer()) fail("expected an integer");
  // An unsigned value above INT64_MAX would wrap if read as int64_t; it is clamped to INT64_MAX
  // instead, which then lies above any `hi` a caller passes.
  const bool huge = j.is_number_unsigned() && j.get<std::uint64_t>() > std::uint64_t(INT64_MAX);
  const std::int64_t v = huge ? INT64_MAX : j.get<std::int64_t>();
  if (v < lo || v > hi) fail(fmt::format("expected an integer from {} to {}", lo, hi));
  // The value keeps its size through this cast because every caller shown passes bounds that lie
  // within 32-bit integers.
  return static_cast<std::int32_t>(v);
}

bool JsonField::boolean(const Json& j) const {
  if (!j.is_boolean()) fail("expected true or false");
  return j.get<bool>();
}

Vector2 JsonField::canvas(const Json& j, Vector2 start) const {
  expectObject(j, {"width", "height"});
  Vector2 size = start;
  // A side left out keeps `start`'s value; a side given must be 0 to kMaxScenarioCanvasSide.
  if (j.contains("width")) size.X = at("width").integer(j["width"], 0, kMaxScenarioCanvasSide);
  if (j.contains("height")) size.Y = at("height").integer(j["height"], 0, kMaxScenarioCanvasSide);
  return size;
}

Vector JsonField::vector(const Json& j) const {
  if (!j.is_array() || j.size() != 3) fail("expected an array of three numbers");
  return Vector{at(0).number(j[0]), at(1).number(j[1]), at(2).number(j[2])};
}

Rotator JsonField::rotator(const Json& j) const {
  if (!j.is_array() || j.size() != 3) fail("expected an array of three integers (pitch, yaw, roll)");
  const std::int64_t lo = std::numeric_limits<std::int32_t>::min();
  const std::int64_t hi = std::numeric_limits<std::int32_t>::max();
  return Rotator{at(0).integer(j[0], lo, hi), at(1).integer(j[1], lo, hi), at(2).integer(j[2], lo, hi)};
}

CvarAssignments JsonField::cvars(const Json& j) const {
  if (!j.is_object()) fail("expected an object of console values");
  CvarAssignments out;
  for (const auto& item : j.items()) {
    const Json& value = item.value();
    // Unsigned is tried before the plain integer test because an unsigned JSON integer also passes
    // is_number_integer. Floats go through number() so they must fit a float, and true/false
    // become "1"/"0".
    if (value.is_string())
      out.emplace_back(item.key(), value.get<std::string>());
    else if (value.is_number_unsigned())  // beyond 64 bits signed too: the console clamps it
      out.emplace_back(item.key(), std::to_string(value.get<std::uint64_t>()));
    else if (value.is_number_integer())
      out.emplace_back(item.key(), std::to_string(value.get<std::int64_t>()));
    else if (value.is_number())
      out.emplace_back(item.key(), fmt::format("{}", at(item.key()).number(value)));
    else if (value.is_boolean())
      out.emplace_back(item.key(), value.get<bool>() ? "1" : "0");
    else
      at(item.key()).fail("expected a console value (text or number)");
  }
  return out;
}

namespace {

// Counts values without building them; stops at one past the cap.
struct ValueCounter {
  std::size_t values = 0;
  // Each counted value raises the count; once it passes the cap, false makes sax_parse stop,
  // leaving `values` at kMaxJsonValues + 1.
  bool more() { return ++values <= kMaxJsonValues; }
  bool null() { return more(); }
  bool boolean(bool) { return more(); }
  bool number_integer(Json::number_integer_t) { return more(); }
  bool number_unsigned(Json::number_unsigned_t) { return more(); }
  bool number_float(Json::number_float_t, const std::string&) { return more(); }
  bool string(std::string&) { return more(); }
  bool binary(Json::binary_t&) { return more(); }
  bool start_object(std::size_t) { return more(); }
  // Keys and closing brackets are not counted: each value is counted once, and each container is
  // counted where it opens.
  bool key(std::string&) { return true; }
  bool end_object() { return true; }
  bool start_array(std::size_t) { return more(); }
  bool end_array() { return true; }
  // Stops counting at a syntax error; the count then stays within the cap, and Json::parse reports
  // the error with its message.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

// The library's message without its "[json.exception...] " tag, with the token it echoes (the last
// read, or a number that overflowed) escaped and cut like any other outside text.
std::string shownJsonError(std::string_view what) {
  // Drops the tag: "[json.exception.parse_error.101] parse error at ..." becomes "parse error at
  // ...".
  if (const std::size_t tag = what.find("] "); tag != std::string_view::npos) what.remove_prefix(tag + 2);
  for (const std::string_view open : {"; last read: '", "number overflow parsing '"}) {
    const std::size_t at = what.find(open);
    if (at == std::string_view::npos) continue;
    const std::size_t begin = at + open.size();
    std::size_t end = what.rfind("'; expected ");
    // When no "'; expected " follows the token, as in the overflow message, the end falls back to
    // the last character, taken as the closing quote; max keeps end at or after begin so the
    // length below is never negative.
    if (end == std::string_view::npos || end < begin) end = std::max(begin, what.size() - 1);
    return fmt::format("{}{}{}", what.substr(0, begin), printableText(what.substr(begin, end - begin)),
                       what.substr(end));
  }
  return std::string(what);
}

}  // namespace

Result<Json> parseJsonText(const std::string& text, const std::string& source) {
  // Counted first, so that a hostile file is refused before its values fill memory.
  ValueCounter counter;
  // Counting needs no tree, so a file with too many values is refused before its values are built.
  Json::sax_parse(text, &counter, Json::input_format_t::json, false);
  if (counter.values > kMaxJsonValues)
    return Failure::badInput(
        fmt::format("{}: more than {} JSON values, the most an input may hold", source, kMaxJsonValues));
  try {
    // The second pass builds the tree; its syntax errors reach the catch below.
    return Json::parse(text);
  } catch (const Json::exception& e) {
    return Failure::badInput(fmt::format("{}: invalid JSON: {}", source, shownJsonError(e.what())));
  }
}

}  // namespace sandbox
