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
// A frame field that is left out keeps its value from the frame before; before frame 0 the game
// is in freeplay with no camera and no car. Inside "camera" and "car" every field is optional
// (zeros, fov 90). Rotations are integer pitch, yaw, roll (65536 units a turn); "lateral" and
// "vertical" are the second and third floats of the controller input. Console values are the
// texts a player would type (numbers are accepted and used as their text). Unknown fields are errors.
// At most kMaxScenarioFrames frames.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sandbox/core/game_state.h"
#include "sandbox/core/result.h"

namespace sandbox {

using CvarAssignments = std::vector<std::pair<std::string, std::string>>;

// The air-roll button held: none (the stick's lateral input yaws), free (it rolls instead), or left
// and right (a fixed roll while the stick keeps yawing).
enum class AirRoll { none, free, left, right };
// "none", "free", "left", "right": the names flight files and labels use.
const char* airRollName(AirRoll airRoll);

struct ScenarioFrame {
  GameState state;        // complete state of this frame (carried-over fields filled in)
  CvarAssignments cvars;  // set just before this frame
  // A flown frame: the air-roll button held (the controller input the plugin reads has no field for
  // it). Explicit frames give none.
  std::optional<AirRoll> airRoll;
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

// The largest canvas side a scenario or flight may give, in pixels. A side of 0 is a legal canvas: a
// host may hand a plugin one, so traces can run it; only painting needs a real size (render_options.h).
inline constexpr int kMaxScenarioCanvasSide = 16384;

// The most frames a scenario may hold: a flight of the longest length at the highest rate.
inline constexpr std::size_t kMaxScenarioFrames = 144000;

}  // namespace sandbox
