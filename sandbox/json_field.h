// Reading JSON input files field by field, with errors that name the file and the field's path.
//
// A JsonField is the path of one field ("frames[2].car.rotation[1]"); its readers check the value's
// type and range and throw JsonFieldError on a bad value. parseJsonFields turns the text and the
// reader's result into a one-line error: "<source>: <path>: <problem>".
#pragma once

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "bakkesmod/wrappers/wrapperstructs.h"
#include "scenario.h"

namespace sandbox {

using Json = nlohmann::json;

struct JsonFieldError {
  std::string path;
  std::string problem;
};

class JsonField {
 public:
  explicit JsonField(std::string path = "") : path_(std::move(path)) {}

  JsonField at(const std::string& key) const;
  JsonField at(std::size_t index) const;
  [[noreturn]] void fail(const std::string& problem) const;

  // An object whose keys are all in `allowed`.
  void expectObject(const Json& j, std::initializer_list<const char*> allowed) const;
  // Any finite number a float can hold.
  float number(const Json& j) const;
  // A number from lo to hi.
  double number(const Json& j, double lo, double hi) const;
  std::int32_t integer(const Json& j, std::int64_t lo, std::int64_t hi) const;
  bool boolean(const Json& j) const;
  Vector vector(const Json& j) const;    // [x, y, z]
  Rotator rotator(const Json& j) const;  // [pitch, yaw, roll], 32-bit integers
  // {"name": value}: texts as typed; numbers and true/false become their console text.
  CvarAssignments cvars(const Json& j) const;

 private:
  std::string path_;
};

// Parses `text`; on failure returns nothing and a one-line `error` naming `source` and the place.
std::optional<Json> parseJsonText(const std::string& text, const std::string& source, std::string& error);

// Parses `text` and hands the document to `read`; a JsonFieldError from it becomes `error`.
template <typename Read>
auto parseJsonFields(const std::string& text, const std::string& source, std::string& error, Read read)
    -> std::optional<decltype(read(std::declval<const Json&>()))> {
  const auto root = parseJsonText(text, source, error);
  if (!root) return std::nullopt;
  try {
    return read(*root);
  } catch (const JsonFieldError& e) {
    error = e.path.empty() ? source + ": " + e.problem : source + ": " + e.path + ": " + e.problem;
    return std::nullopt;
  }
}

// Reads a whole file; on failure returns nothing and "<path>: cannot open <what>".
std::optional<std::string> readTextFile(const std::string& path, const char* what, std::string& error);

}  // namespace sandbox
