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
// A step holds its input for `seconds` (above 0; at most 600 s in all); "lateral" and "vertical" are
// in [-1, 1]; "airRoll" is "none", "free", "left" or "right" (flight_model.h flies them). A step's
// "cvars" are set just before its first frame; frame i shows time i / fps while that is below the
// total. Unknown fields are errors.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sandbox/core/result.h"
#include "sandbox/scenario/scenario.h"

namespace sandbox {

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
// A flight's length counts whole model steps of 1/240 s: 6000 steps of 0.1 s are 600 s, not 600.00000000007.
inline constexpr int kFlightStepsPerSecond = 240;

// Reads a flight scenario; a failure names `source` and the field
// ("flight.json: flight[1].lateral: expected a number from -1 to 1").
Result<FlightPlan> parseFlightPlan(const std::string& text, const std::string& source);

// The preview's built-in flight when `render` is given no scenario: six seconds in which yaw, both
// kinds of air roll and every guide show (README, Flights).
extern const char* const kDefaultFlightJson;
inline constexpr const char* kDefaultFlightName = "default flight";

}  // namespace sandbox
