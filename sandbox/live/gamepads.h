// The gamepads plugged in, opened and closed as SDL reports them; the first one is the player's.
#pragma once

#include <SDL.h>

#include <optional>
#include <string>
#include <vector>

#include "sandbox/scenario/flight_scenario.h"

namespace sandbox {

class Gamepads {
 public:
  Gamepads() = default;
  ~Gamepads();
  Gamepads(const Gamepads&) = delete;
  Gamepads& operator=(const Gamepads&) = delete;

  // Opens or closes a pad on SDL's device events; returns what to tell the player, if anything.
  std::optional<std::string> handleEvent(const SDL_Event& event);
  bool any() const { return !pads_.empty(); }
  // The first pad's left stick, x right and y up, each -1 to 1 (SDL's y points down); 0 without a pad.
  FlightInput leftStick() const;
  // Whether the first pad holds `button` (SDL_GameControllerButton); false without a pad.
  bool holds(int button) const;

 private:
  std::vector<SDL_GameController*> pads_;
};

// A gamepad axis reading as -1 to 1.
float axisUnit(Sint16 value);

}  // namespace sandbox
