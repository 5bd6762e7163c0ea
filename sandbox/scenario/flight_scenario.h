// Flight scenarios: a car held in the air and a list of held inputs, flown by the flight model.
//
// {
//   "canvas": {"width": 960, "height": 540},                     optional, as for frames (scenario.h)
//   "cvars": {"qdr_highlighter": "1"},                           optional, set after load, before frame 0
//   "start": {"location": [0, 0, 600], "rotation": [0, 0, 0]},   optional, these defaults
//   "flight": [                                                  required, one step or more
//     {"seconds": 1.5, "lateral": 1.0, "vertical": 0.0, "airRoll": "free", "cvars": {"qdr_arr1_extendL": "1"}}
//   ]
// }
// A step holds its input for `seconds` (greater than 0; all steps together at most 600 s, counted
// in whole steps of 1/240 s). "lateral" and "vertical" are the stick's axes, in [-1, 1], default 0;
// "airRoll" is the air-roll button held: "none" (the default: lateral yaws), "free" (lateral rolls),
// "left" or "right" (a full roll that way while lateral yaws); sandbox/world/flight_model.h flies
// them. A step's "cvars" are set just before the first frame that falls in it. The car starts at
// rest and never moves from its start location (chase_camera.h follows it). Frame i shows time
// i / fps, and frames run while that time is below the total of the steps. Unknown fields are errors.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sandbox/core/result.h"
#include "sandbox/scenario/scenario.h"

namespace sandbox {

// Held input: the stick's two axes, each in [-1, 1], and the air-roll button (scenario.h).
struct FlightInput {
  float lateral = 0.0f;   // ControllerInput's second float (Steer)
  float vertical = 0.0f;  // ControllerInput's third float (Pitch): pitch
  AirRoll airRoll = AirRoll::none;
};

struct FlightStep {
  double seconds = 0.0;
  FlightInput input;
  CvarAssignments cvars;
};

struct FlightPlan {
  Vector2 canvas{1920, 1080};
  CvarAssignments cvars;
  Vector startLocation{0.0f, 0.0f, 600.0f};  // world units
  Rotator startRotation{};
  std::vector<FlightStep> steps;
};

inline constexpr double kMaxFlightSeconds = 600.0;
// A flight's length is measured in the flight model's fixed steps of 1/240 s, so that the rounding
// of a sum of decimal seconds (6000 steps of 0.1 s add up to 600.00000000007) does not count.
inline constexpr int kFlightStepsPerSecond = 240;

// Which kind of scenario a JSON text holds: explicit "frames" (scenario.h) or a "flight". A failure
// (not JSON, both, neither) names `source`.
enum class ScenarioKind { Frames, Flight };
Result<ScenarioKind> scenarioKind(const std::string& text, const std::string& source);

// Reads a flight scenario; a failure names `source` and the field
// ("flight.json: flight[1].lateral: expected a number from -1 to 1").
Result<FlightPlan> parseFlightPlan(const std::string& text, const std::string& source);

// The preview's built-in flight, used when `render` is given no scenario: six seconds on a 960 x 540
// canvas: at rest, yaw right, roll left with free air roll, nose up with air roll right, nose down
// with air roll left, a diagonal, then the stick released. Yaw and both kinds of air roll show, and
// every guide: both arrows, the highlighter swap (whenever the lateral input is zero), the segment
// line and each of the ring's four arcs.
extern const char* const kDefaultFlightJson;
inline constexpr const char* kDefaultFlightName = "default flight";

}  // namespace sandbox
