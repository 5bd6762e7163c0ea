// What the live window draws over the scene besides the plugin's lines: the overlay in the top left
// corner (frame rate, held input, spin, the module, notices, the controls) and the host's settings window with
// the plugin's page in it.
#pragma once

#include <optional>
#include <string>

#include "bakkesmod/wrappers/wrapperstructs.h"
#include "sandbox/scenario/flight_scenario.h"

struct ImGuiContext;

namespace BakkesMod::Plugin {
class PluginSettingsWindow;
}

namespace sandbox {

class ConsoleVariables;
struct GameState;

// The facts the overlay shows for one frame.
struct OverlayFacts {
  double fps = 0.0;            // frames per second, 0 when not known yet
  FlightInput input;           // the input the car holds
  const char* source = "";     // where the input comes from: "keys", "gamepad" or "playback"
  std::optional<Vector> spin;  // the car's angular velocity, radians per second; none without a car
  bool paused = false;
  std::string module;     // the module's file, when it was written, whether it runs; empty: nothing
  bool reloaded = false;  // the module was reloaded a moment ago
  std::string notice;     // the last thing the window has to say; empty: nothing
  // The guides' legend from the values in force, as the frame `shown` draws them; none without both.
  const ConsoleVariables* cvars = nullptr;
  const GameState* shown = nullptr;
};

// The overlay, inside an ImGui frame.
void drawOverlay(const OverlayFacts& facts);

// The host's settings window titled after the page's plugin, first placed in the top right corner,
// with `page` drawn in it on the window's ImGui context `context`. `open` follows the window's close
// button. Returns the milliseconds the page itself took.
double drawSettingsWindow(BakkesMod::Plugin::PluginSettingsWindow& page, ImGuiContext* context, bool& open);

}  // namespace sandbox
