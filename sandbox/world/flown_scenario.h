// What `render` shows: a scenario file with explicit frames (scenario.h) or with a flight
// (flight_scenario.h), or the built-in flight (kDefaultFlightJson in sandbox/scenario/flight_scenario.cpp) when no file
// is given.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sandbox/core/result.h"
#include "sandbox/scenario/flight_scenario.h"
#include "sandbox/scenario/scenario.h"

namespace sandbox {

struct FlownScenario {
  Scenario scenario;
  std::string source;  // the file name, or "default flight"
  // Every console value the run sets after frame 0 has begun, in order, with the field it came
  // from ("frames[3].cvars" or "flight[2].cvars"), so that all of them can be checked up front.
  std::vector<std::pair<std::string, CvarAssignments>> laterCvars;
};

// Flies the plan at `fps` frames per second (1 or more) into scenario frames: each frame's car
// rotation, angular velocity and input, its air-roll button, and the chase camera, all in freeplay.
// Deterministic.
Scenario flyPlan(const FlightPlan& plan, int fps);

// Reads scenario JSON text; a flight is flown at `fps`. A failure names `source` and the field.
Result<FlownScenario> parseFlownScenario(const std::string& text, const std::string& source, int fps);
// Reads the file at `path` ("-": standard input), or the built-in flight when `path` is empty.
Result<FlownScenario> loadFlownScenario(const std::string& path, int fps);

// The label of frame `index` on the overview sheet: its time at `fps` and the car's input, with the
// air-roll button of a flown frame, e.g. "t 1.50 s  lateral +1.00  vertical -0.70  air roll free".
std::string frameLabel(const ScenarioFrame& frame, int index, int fps);

}  // namespace sandbox
