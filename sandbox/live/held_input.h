// What the player holds in the live window: the stick, on the keys or a gamepad's left stick.
//
// The stick is a gamepad's left stick or the keyboard's arrows/WASD. Lateral is the stick's right (+1) and left (-1);
// vertical its up (+1, nose up in the flight model) and down (-1). A gamepad stick has a round dead zone: deflections
// shorter than kDeadZone count as none, and the rest is stretched so that the edge of the dead zone is 0 and full
// deflection is 1. Keys are a digital stick ramped in time, so that a tap is not a full deflection: a held key moves
// its axis towards +-1 at kKeyRampPerSecond, a released one back to 0 at kKeyReturnPerSecond.
// A gamepad stick outside its dead zone wins over the keys.
#pragma once

#include <SDL.h>

#include <optional>

#include "sandbox/world/flight_model.h"

namespace sandbox {

inline constexpr float kDeadZone = 0.12f;           // of full deflection
inline constexpr float kKeyRampPerSecond = 4.0f;    // full deflection after 0.25 s
inline constexpr float kKeyReturnPerSecond = 8.0f;  // back to centre after 0.125 s

// A gamepad stick position (x right, y up, each -1 to 1) after the dead zone, length at most 1.
FlightInput applyDeadZone(float x, float y);

// `value` moved towards `target` (-1, 0 or 1) over `seconds` at the key ramp's rates.
float rampTowards(float value, float target, double seconds);

enum class StickKey { Left, Right, Up, Down };

// The stick direction a key holds (arrows and WASD), if any.
std::optional<StickKey> stickKey(SDL_Keycode key);

class HeldInput {
 public:
  void setKey(StickKey key, bool down);
  // Raw gamepad left stick, x right and y up, each -1 to 1 (before the dead zone).
  void setGamepadStick(float x, float y);
  void releaseAll();
  // Moves the keyboard axes on by `seconds` of real time.
  void advance(double seconds);

  // What the player holds now.
  FlightInput current() const;
  // True while any stick key is down or the gamepad stick is outside its dead zone.
  bool touched() const;

 private:
  bool keys_[4] = {false, false, false, false};
  FlightInput keyboard_;
  FlightInput gamepad_;
};

}  // namespace sandbox
