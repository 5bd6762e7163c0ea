/*
 * Reads a JSON flight plan and turns it into a Scenario of frames. The plan holds a canvas size,
 * console values, a start pose and a list of timed steps, each with lateral and vertical input.
 * scenarioKind first decides whether a text holds a flight or frames. parseFlightPlan checks every
 * field and range. flyPlan then samples a FlightModel at i / fps, feeding it the input of
 * whichever step each stretch of time falls in.
 */
#include "flight_scenario.h"

#include <fmt/format.h>
#include <cmath>
#include <limits>

#include "chase_camera.h"
#include "json_field.h"

namespace sandbox {
namespace {

// Each step must last above 0 seconds. The sum of all steps is checked as it grows, so the error
// names the first step that carries the flight past kMaxFlightSeconds.
FlightPlan readPlan(const Json& root) {
  const JsonField top("");
  top.expectObject(root, {"canvas", "cvars", "start", "flight"});
  FlightPlan plan;
  if (root.contains("canvas")) {
    const JsonField f = top.at("canvas");
    const Json& c = root["canvas"];
    f.expectObject(c, {"width", "height"});
    if (c.contains("width")) plan.canvas.X = f.at("width").integer(c["width"], 16, 8192);
    if (c.contains("height")) plan.canvas.Y = f.at("height").integer(c["height"], 16, 8192);
  }
  if (root.contains("cvars")) plan.cvars = top.at("cvars").cvars(root["cvars"]);
  if (root.contains("start")) {
    const JsonField f = top.at("start");
    const Json& s = root["start"];
    f.expectObject(s, {"location", "rotation"});
    if (s.contains("location")) plan.startLocation = f.at("location").vector(s["location"]);
    if (s.contains("rotation")) plan.startRotation = f.at("rotation").rotator(s["rotation"]);
  }
  const JsonField steps = top.at("flight");
  if (!root.contains("flight")) steps.fail("missing (give a list of steps)");
  const Json& list = root["flight"];
  if (!list.is_array() || list.empty()) steps.fail("expected a list of one step or more");
  double total = 0.0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const JsonField f = steps.at(i);
    const Json& s = list[i];
    f.expectObject(s, {"seconds", "lateral", "vertical", "cvars"});
    FlightStep step;
    if (!s.contains("seconds")) f.at("seconds").fail("missing (how long the step holds its input)");
    step.seconds = f.at("seconds").number(s["seconds"], 0.0, kMaxFlightSeconds);
    // number() accepts 0 within its range, so a zero-length step is refused here.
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

}  // namespace

// A root that is not an object gets neither flag and goes to Frames. Only an object with both
// keys, or with neither, fails here.
std::optional<ScenarioKind> scenarioKind(const std::string& text, const std::string& source, std::string& error) {
  const auto root = parseJsonText(text, source, error);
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
  return parseJsonFields(text, source, error, readPlan);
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

  // The model starts from the start rotation and is advanced only forward in time, so frames must
  // be built in increasing order.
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
      // Example with steps of 1 s and 2 s at 2 fps: the frame at 1.0 first flies 0.5 to 1.0 on
      // step 0. The inner loop then moves to step 1 (stepEnd 3), so that frame shows step 1.
      if (now >= target) break;
      const bool last = step + 1 == plan.steps.size();
      // A stretch never crosses a step's end unless it is the last step, whose input simply runs
      // to the frame time. A step shorter than one frame is still flown for its own stretch.
      const double until = last ? target : std::min(target, stepEnd);
      model.advance(until - now, plan.steps[step].input);
      now = until;
    }
    ScenarioFrame frame;
    // Each step's console values go out once, on the first frame at or after it starts. A step
    // that begins and ends between two frames has its values added to the next frame together with
    // the current step's.
    for (; cvarsDone <= step && cvarsDone < plan.steps.size(); ++cvarsDone)
      frame.cvars.insert(frame.cvars.end(), plan.steps[cvarsDone].cvars.begin(), plan.steps[cvarsDone].cvars.end());
    CarState car;
    // Only the rotation and angular velocity follow the model. Location stays at the start, and
    // the camera is placed from the start location and start yaw on every frame.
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
