#include "sandbox/live/live_controls.h"

namespace sandbox {

std::optional<std::string> LiveControls::handleKey(const SDL_KeyboardEvent& key, HeldInput& held, ConsoleLine& console,
                                                   const ConsoleLine::Runner& run) {
  const bool down = key.type == SDL_KEYDOWN;
  const SDL_Keycode code = key.keysym.sym;
  // A key let go always lets go of the stick, wherever the keyboard went meanwhile.
  if (!down) {
    if (const auto stick = stickKey(code)) held.setKey(*stick, false);
    if (const auto button = airRollKey(code)) held.setAirRollKey(*button, false);
    return std::nullopt;
  }
  // F5 and F12 work wherever the keyboard is: the console line takes no function keys.
  if (code == SDLK_F5 || code == SDLK_F12) {
    if (code == SDLK_F12)
      screenshotWanted = true;
    else if (key.repeat == 0)
      reloadWanted = true;
    return std::nullopt;
  }
  if (console.isOpen()) return console.pressKey(code, run);
  if (key.repeat != 0) return std::nullopt;
  if (code == SDLK_ESCAPE) {
    quit = true;
  } else if (code == SDLK_F2) {
    settingsOpen = !settingsOpen;
  } else if (code == SDLK_F6) {
    console.open();
    held.releaseAll();
  } else if (settingsOpen && pageWantsText) {
    // The settings page is taking text (a slider's text entry).
  } else if (code == SDLK_r) {
    resetWanted = true;
  } else if (code == SDLK_SPACE) {
    paused = !paused;
  } else if (const auto stick = stickKey(code)) {
    held.setKey(*stick, true);
  } else if (const auto button = airRollKey(code)) {
    held.setAirRollKey(*button, true);
  }
  return std::nullopt;
}

}  // namespace sandbox
