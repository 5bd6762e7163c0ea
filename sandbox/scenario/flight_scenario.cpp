/*
 * Reads a flight plan from JSON: an optional canvas, console values and start pose, then a list of
 * one or more steps. Each step holds an input for some seconds and may carry its own console
 * values. JsonField tracks the field path and fails with it at the first bad value, and
 * parseFlightPlan hands readFlightPlan to parseJsonFields to get a Result. A running total of step
 * times is checked against kMaxFlightSeconds in whole steps.
 */
#include "sandbox/scenario/flight_scenario.h"

#include <fmt/format.h>
#include <cmath>
#include <limits>

#include "sandbox/scenario/json_field.h"

namespace sandbox {
namespace {

AirRoll readAirRoll(const JsonField& f, const Json& j) {
  // Each mode's airRollName is compared with the text, so the accepted strings are whatever
  // airRollName returns; a value that is not a string matches none of them.
  for (const AirRoll mode : {AirRoll::none, AirRoll::free, AirRoll::left, AirRoll::right})
    if (j.is_string() && j.get_ref<const std::string&>() == airRollName(mode)) return mode;
  // The missing return relies on fail never returning.
  f.fail(R"(expected "none", "free", "left" or "right")");
}

}  // namespace

FlightPlan readFlightPlan(const Json& root) {
  const JsonField top("");
  top.expectObject(root, {"canvas", "cvars", "start", "flight"});
  FlightPlan plan;
  if (root.contains("canvas")) plan.canvas = top.at("canvas").canvas(root["canvas"], plan.canvas);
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
    f.expectObject(s, {"seconds", "lateral", "vertical", "airRoll", "cvars"});
    FlightStep step;
    if (!s.contains("seconds")) f.at("seconds").fail("missing (how long the step holds its input)");
    // The range includes 0, so the next check is what rejects a zero duration.
    step.seconds = f.at("seconds").number(s["seconds"], 0.0, kMaxFlightSeconds);
    if (step.seconds <= 0.0) f.at("seconds").fail("expected a duration above 0");
    // lateral and vertical must lie within -1 to 1; an absent one keeps FlightStep's default.
    if (s.contains("lateral")) step.input.lateral = float(f.at("lateral").number(s["lateral"], -1.0, 1.0));
    if (s.contains("vertical")) step.input.vertical = float(f.at("vertical").number(s["vertical"], -1.0, 1.0));
    if (s.contains("airRoll")) step.input.airRoll = readAirRoll(f.at("airRoll"), s["airRoll"]);
    if (s.contains("cvars")) step.cvars = f.at("cvars").cvars(s["cvars"]);
    total += step.seconds;
    // Whole steps, with the tolerance the frame count of a flown plan uses (flown_scenario.cpp).
    if (std::ceil(total * kFlightStepsPerSecond - 1e-6) > kMaxFlightSeconds * kFlightStepsPerSecond)
      f.at("seconds").fail(fmt::format("the flight runs past {} s", kMaxFlightSeconds));
    plan.steps.push_back(std::move(step));
  }
  return plan;
}

Result<FlightPlan> parseFlightPlan(const std::string& text, const std::string& source) {
  return parseJsonFields(text, source, readFlightPlan);
}

// Steps are timed so that an overview sheet sampled every half second catches each one mid-way.
const char* const kDefaultFlightJson = R"({
  "canvas": {"width": 960, "height": 540},
  "start": {"location": [0, 0, 600], "rotation": [0, 0, 0]},
  "flight": [
    {"seconds": 0.3},
    {"seconds": 1.0, "lateral": 1.0},
    {"seconds": 1.0, "lateral": -1.0, "airRoll": "free"},
    {"seconds": 1.0, "vertical": 1.0, "airRoll": "right"},
    {"seconds": 1.0, "vertical": -1.0, "airRoll": "left"},
    {"seconds": 0.9, "lateral": 0.7, "vertical": -0.7},
    {"seconds": 0.8}
  ]
})";

}  // namespace sandbox
