/*
 * Keeps the opened SDL game controllers in the order they arrived, opening one on each
 * added-device event and closing the matching one on removal. Only the front pad is read for stick
 * and buttons, so the first pad connected stays the player's until it is removed. The destructor
 * closes every pad still open.
 */
#include "sandbox/live/gamepads.h"

#include <fmt/format.h>

#include <algorithm>

namespace sandbox {

// The clamp matters only for -32768, which would come out slightly below -1; 32767 gives exactly
// 1.
float axisUnit(Sint16 value) { return std::max(-1.0f, float(value) / 32767.0f); }

Gamepads::~Gamepads() {
  for (SDL_GameController* pad : pads_) SDL_GameControllerClose(pad);
}

std::optional<std::string> Gamepads::handleEvent(const SDL_Event& event) {
  if (event.type == SDL_CONTROLLERDEVICEADDED) {
    SDL_GameController* pad = SDL_GameControllerOpen(event.cdevice.which);
    if (pad == nullptr) return std::nullopt;
    pads_.push_back(pad);
    const char* name = SDL_GameControllerName(pad);
    return fmt::format("gamepad connected: {}", name != nullptr ? name : "?");
  }
  // A removal event carries the joystick instance id, not the device index the added event used,
  // so each open pad's instance id is compared.
  if (event.type == SDL_CONTROLLERDEVICEREMOVED)
    for (auto it = pads_.begin(); it != pads_.end(); ++it)
      if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == event.cdevice.which) {
        SDL_GameControllerClose(*it);
        pads_.erase(it);
        return "gamepad disconnected";
      }
  return std::nullopt;
}

FlightInput Gamepads::leftStick() const {
  if (pads_.empty()) return {};
  SDL_GameController* pad = pads_.front();
  return {axisUnit(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX)),
          -axisUnit(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY))};
}

bool Gamepads::holds(int button) const {
  return !pads_.empty() &&
         SDL_GameControllerGetButton(pads_.front(), static_cast<SDL_GameControllerButton>(button)) == SDL_PRESSED;
}

}  // namespace sandbox
