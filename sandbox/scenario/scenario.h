// Scenario files: the canvas, console values and the game state of each frame a host runs.
//
// {
//   "canvas": {"width": 1920, "height": 1080},          optional, default 1920 x 1080; 0 to 16384 each
//   "cvars": {"qdr_ar1_enabled": "1"},                   optional, set after load, before frame 0
//   "frames": [                                          required, may be empty
//     { "freeplay": true,
//       "camera": {"location": [0, 0, 0], "rotation": [0, 0, 0], "fov": 90.0},   or null: no camera
//       "car": {"location": [1000, 0, 0], "rotation": [0, 0, 0], "angularVelocity": [0, 0, 0],
//               "input": {"lateral": 0.0, "vertical": 0.0}},                    or null: no car
//       "cvars": {"qdr_highlighter": "1"} }              optional, set just before this frame
//   ]
// }
// A frame field left out keeps its value from the frame before (before frame 0: freeplay, no camera,
// no car); inside "camera" and "car" every field is optional (zeros, fov 90). Rotations are integer
// pitch, yaw, roll (65536 units a turn); "lateral" and "vertical" are the controller input's second
// and third floats. Console values are texts as typed (numbers become their text). Unknown fields are
// errors; at most kMaxScenarioFrames frames.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sandbox/core/game_state.h"
#include "sandbox/core/result.h"

namespace sandbox {

using CvarAssignments = std::vector<std::pair<std::string, std::string>>;

// The air-roll button held (flight_model.h says what each does).
enum class AirRoll { none, free, left, right };
const char* airRollName(AirRoll airRoll);  // "none", "free", "left", "right", as files and labels spell them

struct ScenarioFrame {
  GameState state;                 // complete state of this frame (carried-over fields filled in)
  CvarAssignments cvars;           // set just before this frame
  std::optional<AirRoll> airRoll;  // a flown frame's button, which the controller input has no field for
};

struct Scenario {
  Vector2 canvas{1920, 1080};
  CvarAssignments cvars;
  std::vector<ScenarioFrame> frames;
};

// Parses scenario JSON; a failure names `source` and the field
// ("scene.json: frames[2].car.rotation[1]: expected an integer").
Result<Scenario> parseScenario(const std::string& text, const std::string& source);
// Reads and parses a scenario file ("-": standard input); see input_file.h for what may be read.
Result<Scenario> loadScenarioFile(const std::string& path);

// The largest canvas side, in pixels; 0 is legal, as a host may hand a plugin one (only painting refuses it).
inline constexpr int kMaxScenarioCanvasSide = 16384;

// The most frames a scenario may hold: a flight of the longest length at the highest rate.
inline constexpr std::size_t kMaxScenarioFrames = 144000;

}  // namespace sandbox
