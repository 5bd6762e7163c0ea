// What the player's keys ask of the live window: arrows or WASD hold the stick, Left Shift, Q and E
// the air-roll buttons (held_input.h); R puts
// the car back at its start; Space pauses; F2 opens and closes the settings window; F5 reloads the
// module; F6 opens the console line, which then takes the keys (Enter runs the line, Esc or F6
// closes it); F12 saves a screenshot, the console line open or not; Esc quits.
#pragma once

#include <SDL.h>

#include <optional>
#include <string>

#include "sandbox/live/held_input.h"
#include "sandbox/live/live_console.h"

namespace sandbox {

struct LiveControls {
  bool quit = false;
  bool paused = false;
  bool settingsOpen = false;
  bool pageWantsText = false;     // a text field of the settings page has the keyboard
  bool screenshotWanted = false;  // F12: taken once the frame is drawn
  bool reloadWanted = false;      // F5: the reload comes before the plugin draws
  bool resetWanted = false;       // R: the car goes back to its start before the next step

  // A key pressed or let go. A line the console line ran on Enter (with `run`) is returned.
  std::optional<std::string> handleKey(const SDL_KeyboardEvent& key, HeldInput& held, ConsoleLine& console,
                                       const ConsoleLine::Runner& run);
};

}  // namespace sandbox
