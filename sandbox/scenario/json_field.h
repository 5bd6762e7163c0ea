// Reading JSON input files field by field: a JsonField is one field's path ("frames[2].car.rotation[1]"),
// whose readers throw JsonFieldError on a bad value; parseJsonFields turns it (and the JSON library's
// own exceptions) into one line, "<source>: <path>: <problem>", so no exception leaves this stage.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "bakkesmod/wrappers/wrapperstructs.h"
#include "sandbox/core/result.h"
#include "sandbox/scenario/flight_scenario.h"
#include "sandbox/scenario/scenario.h"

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

  void expectObject(const Json& j, std::initializer_list<const char*> allowed) const;
  // Any finite number a float can hold.
  float number(const Json& j) const;
  // A number from lo to hi.
  double number(const Json& j, double lo, double hi) const;
  std::int32_t integer(const Json& j, std::int64_t lo, std::int64_t hi) const;
  bool boolean(const Json& j) const;
  Vector vector(const Json& j) const;    // [x, y, z]
  Rotator rotator(const Json& j) const;  // [pitch, yaw, roll], 32-bit integers
  // {"width": W, "height": H}, each 0 to kMaxScenarioCanvasSide pixels; a side left out keeps `start`'s.
  Vector2 canvas(const Json& j, Vector2 start) const;
  // {"name": value}: texts as typed; numbers and true/false become their console text.
  CvarAssignments cvars(const Json& j) const;

 private:
  std::string path_;
};

// The most values a JSON input may hold: a scenario at the frame cap with every field in every frame,
// while a hostile file stays within a few hundred MB.
inline constexpr std::size_t kMaxJsonValues = std::size_t(1) << 22;

Result<Json> parseJsonText(const std::string& text, const std::string& source);

// The readers of each format, for a caller that tells them apart in one parse.
Scenario readScenario(const Json& root);      // scenario.h
FlightPlan readFlightPlan(const Json& root);  // flight_scenario.h

template <typename Read>
auto parseJsonFields(const std::string& text, const std::string& source, Read read)
    -> Result<decltype(read(std::declval<const Json&>()))> {
  const auto root = parseJsonText(text, source);
  if (!root) return root.failure();
  try {
    return read(*root);
  } catch (const JsonFieldError& e) {
    return Failure::badInput(e.path.empty() ? source + ": " + e.problem : source + ": " + e.path + ": " + e.problem);
  } catch (const Json::exception& e) {
    return Failure::badInput(source + ": " + e.what());
  }
}

}  // namespace sandbox
