// What the player holds in the live window: the stick (a gamepad's left stick, with a round dead zone,
// winning over the arrows/WASD, which ramp so that a tap is not a full deflection) and the air-roll
// buttons (Left Shift or the pad's "x" free, Q/E or the shoulders left/right, on keys or pad; free wins
// over a direction, and left and right together cancel).
#pragma once

#include <SDL.h>

#include <array>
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

enum class AirRollButton { Free, Left, Right };

// The air-roll button a key holds (Left Shift, Q, E), if any.
std::optional<AirRollButton> airRollKey(SDL_Keycode key);
// The pad's button (SDL_GameControllerButton) for each air-roll button, in AirRollButton order.
inline constexpr std::array<int, 3> kAirRollPadButtons = {SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
                                                          SDL_CONTROLLER_BUTTON_RIGHTSHOULDER};
// The air roll that buttons held together give (see above).
AirRoll heldAirRoll(bool free, bool left, bool right);

// Which air-roll buttons are held, in AirRollButton order.
using AirRollButtons = std::array<bool, 3>;

class HeldInput {
 public:
  void setKey(StickKey key, bool down);
  void setAirRollKey(AirRollButton button, bool down);
  // Raw gamepad left stick, x right and y up, each -1 to 1 (before the dead zone).
  void setGamepadStick(float x, float y);
  // The pad's air-roll buttons as they are held now.
  void setGamepadAirRoll(const AirRollButtons& held) { padAirRoll_ = held; }
  void releaseAll();
  // Moves the keyboard axes on by `seconds` of real time.
  void advance(double seconds);

  // What the player holds now.
  FlightInput current() const;
  // True while any stick key or air-roll button is down or the gamepad stick is outside its dead zone.
  bool touched() const;

 private:
  bool keys_[4] = {false, false, false, false};
  AirRollButtons keyAirRoll_{};
  AirRollButtons padAirRoll_{};
  FlightInput keyboard_;
  FlightInput gamepad_;
};

}  // namespace sandbox
