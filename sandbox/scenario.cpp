/*
 * Reads a scenario JSON text into a Scenario: a canvas size, top-level console values and a list
 * of frames, each holding the whole game state in force at that frame. Reader carries the path of
 * the field being read and throws FieldError at the first problem. parseScenario catches that
 * error, or a JSON syntax error, and turns it into one message that starts with the source. Frames
 * list only changes: a frame that omits freeplay, camera or car keeps the previous frame's value,
 * and null removes the camera or car.
 */
#include "scenario.h"

#include <cmath>
#include <fmt/format.h>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

namespace sandbox {
namespace {

using Json = nlohmann::json;

// A field error: the path of the field and what is wrong with it.
struct FieldError {
  // Dotted and indexed, as in frames[2].car.location; empty for the document root.
  std::string path;
  std::string problem;
};

class Reader {
 public:
  explicit Reader(std::string path) : path_(std::move(path)) {}

  // The root Reader has an empty path, so the first key gets no leading dot: "canvas", not
  // ".canvas".
  Reader at(const std::string& key) const { return Reader(path_.empty() ? key : path_ + "." + key); }
  Reader at(std::size_t index) const { return Reader(fmt::format("{}[{}]", path_, index)); }
  // Throwing stops the whole parse at the first bad field; [[noreturn]] lets callers skip a return
  // after fail.
  [[noreturn]] void fail(const std::string& problem) const { throw FieldError{path_, problem}; }

  // Any key not in `allowed` is an error, so a misspelt field is reported, with its own path,
  // rather than ignored.
  void expectObject(const Json& j, std::initializer_list<const char*> allowed) const {
    if (!j.is_object()) fail("expected an object");
    for (const auto& [key, value] : j.items()) {
      bool known = false;
      for (const char* name : allowed) known = known || key == name;
      if (!known) at(key).fail("unknown field");
    }
  }

  float number(const Json& j) const {
    if (!j.is_number()) fail("expected a number");
    const double v = j.get<double>();
    // Values beyond float range are rejected so the cast cannot turn them into infinity; 1e39 is a
    // valid double and still fails.
    if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max()) fail("number out of range");
    return static_cast<float>(v);
  }

  std::int32_t integer(const Json& j, std::int64_t lo, std::int64_t hi) const {
    if (!j.is_number_integer()) fail("expected an integer");
    // Unsigned values above INT64_MAX would wrap if read as int64. Saturating them keeps them
    // above any `hi`, so 18446744073709551615 fails the range check.
    const std::int64_t v = j.is_number_unsigned() && j.get<std::uint64_t>() > std::uint64_t(INT64_MAX)
                               ? INT64_MAX
                               : j.get<std::int64_t>();
    if (v < lo || v > hi) fail(fmt::format("expected an integer from {} to {}", lo, hi));
    // The narrowing keeps the value because every caller here passes bounds inside the int32
    // range.
    return static_cast<std::int32_t>(v);
  }

  Vector vector(const Json& j) const {
    // A bad element is reported at its own index, as path[0] to path[2].
    if (!j.is_array() || j.size() != 3) fail("expected an array of three numbers");
    return Vector{at(0).number(j[0]), at(1).number(j[1]), at(2).number(j[2])};
  }

  Rotator rotator(const Json& j) const {
    if (!j.is_array() || j.size() != 3) fail("expected an array of three integers (pitch, yaw, roll)");
    const std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    const std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    return Rotator{at(0).integer(j[0], lo, hi), at(1).integer(j[1], lo, hi), at(2).integer(j[2], lo, hi)};
  }

  // Each value becomes text: an integer in decimal, another number through the float check and
  // formatting, a boolean as "1" or "0"; null, arrays and objects fail. Order follows j.items(),
  // which for nlohmann::json's default object is sorted by name, not file order.
  CvarAssignments cvars(const Json& j) const {
    if (!j.is_object()) fail("expected an object of console values");
    CvarAssignments out;
    for (const auto& [name, value] : j.items()) {
      if (value.is_string())
        out.emplace_back(name, value.get<std::string>());
      else if (value.is_number_integer())
        out.emplace_back(name, std::to_string(value.get<std::int64_t>()));
      else if (value.is_number())
        out.emplace_back(name, fmt::format("{}", at(name).number(value)));
      else if (value.is_boolean())
        out.emplace_back(name, value.get<bool>() ? "1" : "0");
      else
        at(name).fail("expected a console value (text or number)");
    }
    return out;
  }

  bool boolean(const Json& j) const {
    if (!j.is_boolean()) fail("expected true or false");
    return j.get<bool>();
  }

 private:
  std::string path_;
};

// A given camera replaces the previous one whole, and fields it omits take CameraState's defaults
// rather than the earlier frame's values.
CameraState readCamera(const Reader& r, const Json& j) {
  r.expectObject(j, {"location", "rotation", "fov"});
  CameraState camera;
  if (j.contains("location")) camera.location = r.at("location").vector(j["location"]);
  if (j.contains("rotation")) camera.rotation = r.at("rotation").rotator(j["rotation"]);
  if (j.contains("fov")) camera.fov = r.at("fov").number(j["fov"]);
  return camera;
}

CarState readCar(const Reader& r, const Json& j) {
  r.expectObject(j, {"location", "rotation", "angularVelocity", "input"});
  CarState car;
  if (j.contains("location")) car.location = r.at("location").vector(j["location"]);
  if (j.contains("rotation")) car.rotation = r.at("rotation").rotator(j["rotation"]);
  if (j.contains("angularVelocity")) car.angularVelocity = r.at("angularVelocity").vector(j["angularVelocity"]);
  if (j.contains("input")) {
    const Reader in = r.at("input");
    const Json& input = j["input"];
    // lateral and vertical are stored as Steer and Pitch.
    in.expectObject(input, {"lateral", "vertical"});
    if (input.contains("lateral")) car.input.Steer = in.at("lateral").number(input["lateral"]);
    if (input.contains("vertical")) car.input.Pitch = in.at("vertical").number(input["vertical"]);
  }
  return car;
}

Scenario readScenario(const Json& root) {
  const Reader top("");
  top.expectObject(root, {"canvas", "cvars", "frames"});
  Scenario scenario;
  if (root.contains("canvas")) {
    const Reader r = top.at("canvas");
    const Json& c = root["canvas"];
    r.expectObject(c, {"width", "height"});
    // Each side must be 0 to 16384; an absent side keeps Scenario's default.
    if (c.contains("width")) scenario.canvas.X = r.at("width").integer(c["width"], 0, 16384);
    if (c.contains("height")) scenario.canvas.Y = r.at("height").integer(c["height"], 0, 16384);
  }
  if (root.contains("cvars")) scenario.cvars = top.at("cvars").cvars(root["cvars"]);
  // The frames list is required, though an empty list passes.
  if (!root.contains("frames")) top.at("frames").fail("missing (give a list of frames)");
  const Json& frames = root["frames"];
  if (!frames.is_array()) top.at("frames").fail("expected a list of frames");
  // This one state is carried from frame to frame and starts in freeplay.
  GameState state;
  state.freeplay = true;
  state.canvasSize = scenario.canvas;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Reader r = top.at("frames").at(i);
    const Json& f = frames[i];
    r.expectObject(f, {"freeplay", "camera", "car", "cvars"});
    ScenarioFrame frame;
    if (f.contains("freeplay")) state.freeplay = r.at("freeplay").boolean(f["freeplay"]);
    if (f.contains("camera")) {
      // An explicit null removes the camera from this frame on; an object replaces it.
      if (f["camera"].is_null())
        state.camera.reset();
      else
        state.camera = readCamera(r.at("camera"), f["camera"]);
    }
    if (f.contains("car")) {
      if (f["car"].is_null())
        state.car.reset();
      else
        state.car = readCar(r.at("car"), f["car"]);
    }
    // Unlike the state, console values are not carried over: each frame starts with none.
    if (f.contains("cvars")) frame.cvars = r.at("cvars").cvars(f["cvars"]);
    // Each frame stores its own copy of the state as it stands after this frame's changes.
    frame.state = state;
    scenario.frames.push_back(std::move(frame));
  }
  return scenario;
}

}  // namespace

std::optional<Scenario> parseScenario(const std::string& text, const std::string& source, std::string& error) {
  Json root;
  try {
    root = Json::parse(text);
  } catch (const Json::exception& e) {
    // e.what() reads "[json.exception.parse_error.101] parse error at line 3, column 5: ..." or, for
    // a number beyond double range, "[json.exception.out_of_range.406] number overflow parsing '1e400'".
    std::string what = e.what();
    // Only the text after the first "] " is kept, which drops the exception's bracketed id.
    const std::size_t at = what.find("] ");
    error = fmt::format("{}: invalid JSON: {}", source, at != std::string::npos ? what.substr(at + 2) : what);
    return std::nullopt;
  }
  try {
    return readScenario(root);
  } catch (const FieldError& e) {
    // Errors at the root have an empty path, so the message skips the empty field between the
    // colons.
    error = e.path.empty() ? fmt::format("{}: {}", source, e.problem)
                           : fmt::format("{}: {}: {}", source, e.path, e.problem);
    return std::nullopt;
  }
}

std::optional<Scenario> loadScenarioFile(const std::string& path, std::string& error) {
  // Binary mode reads the bytes as they are, with no newline translation.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = fmt::format("{}: cannot open scenario file", path);
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // The path serves as the source that starts each message.
  return parseScenario(text.str(), path, error);
}

}  // namespace sandbox
