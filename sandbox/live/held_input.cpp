/*
 * Turns held keys and gamepad readings into one stick position and one air roll. Key and pad state
 * are set as events arrive, and advance ramps the keyboard axes by elapsed time. current combines
 * them: a pad stick outside its dead zone replaces the keyboard axes, and the key and pad air-roll
 * buttons are ORed before heldAirRoll resolves them.
 */
#include "sandbox/live/held_input.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace sandbox {

FlightInput applyDeadZone(float x, float y) {
  const float length = std::hypot(x, y);
  if (!(length > kDeadZone)) return {};  // NaN counts as centred too
  // Rescales so that deflection starts from 0 just outside the dead zone: a length of 0.56 gives
  // (0.56 - 0.12) / 0.88 = 0.5, and a diagonal longer than 1 is capped at 1 while keeping its
  // direction.
  const float scaled = std::min(1.0f, (length - kDeadZone) / (1.0f - kDeadZone));
  return {x / length * scaled, y / length * scaled};
}

float rampTowards(float value, float target, double seconds) {
  // Towards the centre (released, or reversing) at the return rate, outwards at the ramp rate.
  const bool outwards = target != 0.0f && value * target >= 0.0f;
  const float step = static_cast<float>((outwards ? kKeyRampPerSecond : kKeyReturnPerSecond) * seconds);
  // The min and max stop the step at the target instead of overshooting it.
  if (value < target) return std::min(target, value + step);
  return std::max(target, value - step);
}

void HeldInput::setKey(StickKey key, bool down) { keys_[static_cast<int>(key)] = down; }

void HeldInput::setGamepadStick(float x, float y) { gamepad_ = applyDeadZone(x, y); }

void HeldInput::setAirRollKey(AirRollButton button, bool down) { keyAirRoll_[static_cast<int>(button)] = down; }

void HeldInput::releaseAll() {
  std::fill(std::begin(keys_), std::end(keys_), false);
  keyAirRoll_ = {};
  padAirRoll_ = {};
  keyboard_ = {};
  gamepad_ = {};
}

void HeldInput::advance(double seconds) {
  auto axis = [&](StickKey minus, StickKey plus) {
    // Opposite keys held together give 0, so left and right at once leave the axis heading back to
    // centre.
    return float(keys_[static_cast<int>(plus)]) - float(keys_[static_cast<int>(minus)]);
  };
  keyboard_.lateral = rampTowards(keyboard_.lateral, axis(StickKey::Left, StickKey::Right), seconds);
  keyboard_.vertical = rampTowards(keyboard_.vertical, axis(StickKey::Down, StickKey::Up), seconds);
}

FlightInput HeldInput::current() const {
  FlightInput held = gamepad_.lateral != 0.0f || gamepad_.vertical != 0.0f ? gamepad_ : keyboard_;
  auto button = [this](AirRollButton b) { return keyAirRoll_[int(b)] || padAirRoll_[int(b)]; };
  held.airRoll = heldAirRoll(button(AirRollButton::Free), button(AirRollButton::Left), button(AirRollButton::Right));
  return held;
}

bool HeldInput::touched() const {
  auto any = [](const auto& buttons) {
    return std::any_of(std::begin(buttons), std::end(buttons), [](bool k) { return k; });
  };
  // Keyboard axes still ramping back after a release do not count; only keys actually held do.
  return any(keys_) || any(keyAirRoll_) || any(padAirRoll_) || gamepad_.lateral != 0.0f || gamepad_.vertical != 0.0f;
}

AirRoll heldAirRoll(bool free, bool left, bool right) {
  if (free) return AirRoll::free;
  if (left == right) return AirRoll::none;
  return left ? AirRoll::left : AirRoll::right;
}

std::optional<AirRollButton> airRollKey(SDL_Keycode key) {
  switch (key) {
    case SDLK_LSHIFT:
      return AirRollButton::Free;
    case SDLK_q:
      return AirRollButton::Left;
    case SDLK_e:
      return AirRollButton::Right;
    default:
      return std::nullopt;
  }
}

std::optional<StickKey> stickKey(SDL_Keycode key) {
  switch (key) {
    case SDLK_LEFT:
    case SDLK_a:
      return StickKey::Left;
    case SDLK_RIGHT:
    case SDLK_d:
      return StickKey::Right;
    case SDLK_UP:
    case SDLK_w:
      return StickKey::Up;
    case SDLK_DOWN:
    case SDLK_s:
      return StickKey::Down;
    default:
      return std::nullopt;
  }
}

}  // namespace sandbox
