// What the live window draws over the scene besides the plugin's lines: the overlay in the top left
// corner (frame rate, held input, spin, the module, notices, the controls) and the place of the
// host's settings window, whose page the plugin host process draws.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "bakkesmod/wrappers/wrapperstructs.h"
#include "sandbox/scenario/flight_scenario.h"

namespace sandbox {

class ConsoleVariables;
struct GameState;

// The facts the overlay shows for one frame.
struct OverlayFacts {
  double fps = 0.0;            // frames per second, 0 when not known yet
  FlightInput input;           // the stick the car holds, and the air-roll button the player holds
  const char* source = "";     // where the input comes from: "keys", "gamepad" or "playback"
  std::optional<Vector> spin;  // the car's angular velocity, radians per second; none without a car
  bool paused = false;
  std::string module;     // the module's file, when it was written, whether it runs; empty: nothing
  bool reloaded = false;  // the module was reloaded a moment ago
  std::string notice;     // the last thing the window has to say; empty: nothing
  // The guides' legend from the values in force, as the frame `shown` draws them; none without both.
  const ConsoleVariables* cvars = nullptr;
  const GameState* shown = nullptr;
  bool pageOpen = false;  // the settings page is shown: the overlay keeps to its left
};

// The overlay, inside an ImGui frame. It keeps within the window and left of the settings page:
// long paths in its lines are shortened from the left, and what is still too wide wraps.
void drawOverlay(const OverlayFacts& facts);

// `line` made to fit `width` as `measure` gives the width of a text: the paths in it (words with a
// slash), the longest first, lose their leading folders one at a time behind ".../" until the line
// fits or only their file names are left ("reloaded .../look/bin/spindrel.so (written 18:02:11)").
// A line that fits comes back unchanged.
std::string shortenPaths(std::string_view line, float width, const std::function<float(std::string_view)>& measure);

// Where the settings page's window sits in a window `displayWidth` pixels wide: its top-left corner,
// in the top right corner beside the overlay and above the car.
struct PagePlace {
  float x = 0;
  float y = 0;
};
PagePlace settingsPagePlace(float displayWidth);

}  // namespace sandbox
