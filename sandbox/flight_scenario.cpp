#include "flight_scenario.h"

#include <fmt/format.h>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "chase_camera.h"

namespace sandbox {
namespace {

using Json = nlohmann::json;

struct FieldError {
  std::string path;
  std::string problem;
};

// Walks the JSON with the path of the current field, for error messages.
class Field {
 public:
  explicit Field(std::string path) : path_(std::move(path)) {}
  Field at(const std::string& key) const { return Field(path_.empty() ? key : path_ + "." + key); }
  Field at(std::size_t index) const { return Field(fmt::format("{}[{}]", path_, index)); }
  [[noreturn]] void fail(const std::string& problem) const { throw FieldError{path_, problem}; }

  void expectObject(const Json& j, std::initializer_list<const char*> allowed) const {
    if (!j.is_object()) fail("expected an object");
    for (const auto& item : j.items()) {
      bool known = false;
      for (const char* name : allowed) known = known || item.key() == name;
      if (!known) at(item.key()).fail("unknown field");
    }
  }

  double number(const Json& j, double lo, double hi) const {
    if (!j.is_number()) fail("expected a number");
    const double v = j.get<double>();
    if (!(v >= lo && v <= hi)) fail(fmt::format("expected a number from {} to {}", lo, hi));
    return v;
  }

  Vector vector(const Json& j) const {
    if (!j.is_array() || j.size() != 3) fail("expected an array of three numbers");
    const double m = std::numeric_limits<float>::max();
    return Vector{float(at(0).number(j[0], -m, m)), float(at(1).number(j[1], -m, m)), float(at(2).number(j[2], -m, m))};
  }

  std::int32_t integer(const Json& j, std::int64_t lo, std::int64_t hi) const {
    if (!j.is_number_integer()) fail("expected an integer");
    const bool huge = j.is_number_unsigned() && j.get<std::uint64_t>() > std::uint64_t(INT64_MAX);
    const std::int64_t v = huge ? INT64_MAX : j.get<std::int64_t>();
    if (v < lo || v > hi) fail(fmt::format("expected an integer from {} to {}", lo, hi));
    return static_cast<std::int32_t>(v);
  }

  Rotator rotator(const Json& j) const {
    if (!j.is_array() || j.size() != 3) fail("expected an array of three integers (pitch, yaw, roll)");
    const std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    const std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    return Rotator{at(0).integer(j[0], lo, hi), at(1).integer(j[1], lo, hi), at(2).integer(j[2], lo, hi)};
  }

  CvarAssignments cvars(const Json& j) const {
    if (!j.is_object()) fail("expected an object of console values");
    CvarAssignments out;
    for (const auto& item : j.items()) {
      const Json& value = item.value();
      if (value.is_string())
        out.emplace_back(item.key(), value.get<std::string>());
      else if (value.is_number_integer())
        out.emplace_back(item.key(), std::to_string(value.get<std::int64_t>()));
      else if (value.is_number())
        out.emplace_back(item.key(), fmt::format("{}", value.get<double>()));
      else if (value.is_boolean())
        out.emplace_back(item.key(), value.get<bool>() ? "1" : "0");
      else
        at(item.key()).fail("expected a console value (text or number)");
    }
    return out;
  }

 private:
  std::string path_;
};

FlightPlan readPlan(const Json& root) {
  const Field top("");
  top.expectObject(root, {"canvas", "cvars", "start", "flight"});
  FlightPlan plan;
  if (root.contains("canvas")) {
    const Field f = top.at("canvas");
    const Json& c = root["canvas"];
    f.expectObject(c, {"width", "height"});
    if (c.contains("width")) plan.canvas.X = f.at("width").integer(c["width"], 16, 8192);
    if (c.contains("height")) plan.canvas.Y = f.at("height").integer(c["height"], 16, 8192);
  }
  if (root.contains("cvars")) plan.cvars = top.at("cvars").cvars(root["cvars"]);
  if (root.contains("start")) {
    const Field f = top.at("start");
    const Json& s = root["start"];
    f.expectObject(s, {"location", "rotation"});
    if (s.contains("location")) plan.startLocation = f.at("location").vector(s["location"]);
    if (s.contains("rotation")) plan.startRotation = f.at("rotation").rotator(s["rotation"]);
  }
  const Field steps = top.at("flight");
  if (!root.contains("flight")) steps.fail("missing (give a list of steps)");
  const Json& list = root["flight"];
  if (!list.is_array() || list.empty()) steps.fail("expected a list of one step or more");
  double total = 0.0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Field f = steps.at(i);
    const Json& s = list[i];
    f.expectObject(s, {"seconds", "lateral", "vertical", "cvars"});
    FlightStep step;
    if (!s.contains("seconds")) f.at("seconds").fail("missing (how long the step holds its input)");
    step.seconds = f.at("seconds").number(s["seconds"], 0.0, kMaxFlightSeconds);
    if (step.seconds <= 0.0) f.at("seconds").fail("expected a duration above 0");
    if (s.contains("lateral")) step.input.lateral = float(f.at("lateral").number(s["lateral"], -1.0, 1.0));
    if (s.contains("vertical")) step.input.vertical = float(f.at("vertical").number(s["vertical"], -1.0, 1.0));
    if (s.contains("cvars")) step.cvars = f.at("cvars").cvars(s["cvars"]);
    total += step.seconds;
    if (total > kMaxFlightSeconds) f.at("seconds").fail(fmt::format("the flight runs past {} s", kMaxFlightSeconds));
    plan.steps.push_back(std::move(step));
  }
  return plan;
}

// Parses JSON text; on failure sets a one-line `error` naming `source` and where the text goes wrong.
std::optional<Json> parseJson(const std::string& text, const std::string& source, std::string& error) {
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    // e.what() reads "[json.exception.parse_error.101] parse error at line 3, column 5: ..." or, for
    // a number beyond double range, "[json.exception.out_of_range.406] number overflow parsing '1e400'".
    const std::string what = e.what();
    const std::size_t at = what.find("] ");
    error = fmt::format("{}: invalid JSON: {}", source, at != std::string::npos ? what.substr(at + 2) : what);
    return std::nullopt;
  }
}

}  // namespace

std::optional<ScenarioKind> scenarioKind(const std::string& text, const std::string& source, std::string& error) {
  const auto root = parseJson(text, source, error);
  if (!root) return std::nullopt;
  const bool flight = root->is_object() && root->contains("flight");
  const bool frames = root->is_object() && root->contains("frames");
  if (flight && frames) {
    error = fmt::format("{}: give either frames or flight, not both", source);
    return std::nullopt;
  }
  if (root->is_object() && !flight && !frames) {
    error = fmt::format("{}: missing frames or flight (give one of them)", source);
    return std::nullopt;
  }
  // Anything else that is not a flight goes to the frames reader, which names what is wrong.
  return flight ? ScenarioKind::Flight : ScenarioKind::Frames;
}

std::optional<FlightPlan> parseFlightPlan(const std::string& text, const std::string& source, std::string& error) {
  const auto root = parseJson(text, source, error);
  if (!root) return std::nullopt;
  try {
    return readPlan(*root);
  } catch (const FieldError& e) {
    error = e.path.empty() ? fmt::format("{}: {}", source, e.problem)
                           : fmt::format("{}: {}: {}", source, e.path, e.problem);
    return std::nullopt;
  }
}

Scenario flyPlan(const FlightPlan& plan, int fps) {
  Scenario scenario;
  scenario.canvas = plan.canvas;
  scenario.cvars = plan.cvars;
  double total = 0.0;
  for (const FlightStep& step : plan.steps) total += step.seconds;
  const double frameSeconds = 1.0 / fps;
  // Frames at i / fps while below the total; the tolerance keeps 6 s at 30 fps at 180 frames.
  const int frameCount = static_cast<int>(std::ceil(total * fps - 1e-6));

  FlightModel model(plan.startRotation);
  std::size_t step = 0;
  double stepEnd = plan.steps.empty() ? 0.0 : plan.steps[0].seconds;  // time the current step ends
  double now = 0.0;
  std::size_t cvarsDone = 0;  // steps whose console values are already handed to a frame
  for (int i = 0; i < frameCount; ++i) {
    const double target = i * frameSeconds;
    // Fly from `now` to `target`, each stretch with the input of the step it lies in. A step ends
    // at the frame whose time reaches its end (within rounding): that frame shows the next step.
    while (true) {
      while (now >= stepEnd - 1e-9 && step + 1 < plan.steps.size()) stepEnd += plan.steps[++step].seconds;
      if (now >= target) break;
      const bool last = step + 1 == plan.steps.size();
      const double until = last ? target : std::min(target, stepEnd);
      model.advance(until - now, plan.steps[step].input);
      now = until;
    }
    ScenarioFrame frame;
    for (; cvarsDone <= step && cvarsDone < plan.steps.size(); ++cvarsDone)
      frame.cvars.insert(frame.cvars.end(), plan.steps[cvarsDone].cvars.begin(), plan.steps[cvarsDone].cvars.end());
    CarState car;
    car.location = plan.startLocation;
    car.rotation = model.rotator();
    car.angularVelocity = model.angularVelocity();
    car.input.Steer = plan.steps[step].input.lateral;
    car.input.Pitch = plan.steps[step].input.vertical;
    frame.state.freeplay = true;
    frame.state.canvasSize = plan.canvas;
    frame.state.camera = ChaseCamera::follow(plan.startLocation, plan.startRotation.Yaw);
    frame.state.car = car;
    scenario.frames.push_back(std::move(frame));
  }
  return scenario;
}

}  // namespace sandbox
