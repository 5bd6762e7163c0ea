// A scenario as the world plays it: explicit frames (scenario.h), or a flight (flight_scenario.h, or
// the built-in one when no file is given) flown into frames.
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
  // The values the run sets later, by field ("flight[2].cvars"), so all can be checked up front.
  std::vector<std::pair<std::string, CvarAssignments>> laterCvars;
};

// Reads scenario JSON; a flight is flown at `fps`. A failure names `source` and the field.
Result<FlownScenario> parseFlownScenario(const std::string& text, const std::string& source, int fps);
// Reads the file at `path` ("-": standard input), or the built-in flight when `path` is empty.
Result<FlownScenario> loadFlownScenario(const std::string& path, int fps);

// The overview sheet's label: "t 1.50 s  lateral +1.00  vertical -0.70  air roll free".
std::string frameLabel(const ScenarioFrame& frame, int index, int fps);

}  // namespace sandbox
