// The player's input in the live window: the stick held on the keys or a gamepad, the gamepads
// plugged in, and scripted events fed into SDL's queue.
//
// The stick is a gamepad's left stick or the keyboard's arrows/WASD. Lateral is the stick's right (+1) and left (-1);
// vertical its up (+1, nose up in the flight model) and down (-1). A gamepad stick has a round dead zone: deflections
// shorter than kDeadZone count as none, and the rest is stretched so that the edge of the dead zone is 0 and full
// deflection is 1. Keys are a digital stick ramped in time, so that a tap is not a full deflection: a held key moves
// its axis towards +-1 at kKeyRampPerSecond, a released one back to 0 at kKeyReturnPerSecond.
// A gamepad stick outside its dead zone wins over the keys.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sandbox/core/result.h"
#include "sandbox/live/input_script.h"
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

// The gamepads plugged in, opened as SDL reports them; the first one's left stick is the stick.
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

 private:
  std::vector<SDL_GameController*> pads_;
};

// A gamepad axis reading as -1 to 1.
float axisUnit(Sint16 value);

// The events of an input script, handed to the window at their frames through SDL's own queue, so
// that they take the path a person's input takes. Axis events drive SDL's virtual gamepad, attached
// at the first one.
class ScriptFeed {
 public:
  ScriptFeed() = default;
  ~ScriptFeed();
  ScriptFeed(const ScriptFeed&) = delete;
  ScriptFeed& operator=(const ScriptFeed&) = delete;

  // The script to feed (read from `source`), from its first event. Frame durations are kept apart
  // (frameSeconds); reload events call `reload`.
  void load(std::vector<ScriptedEvent> events, std::string source, std::function<void()> reload);
  // The duration the script gives frame `frame`, if it gives one.
  std::optional<double> frameSeconds(int frame) const;
  // The last frame the script gives a duration, if any: a recorded session ends there.
  std::optional<int> lastTimedFrame() const;

  // Pushes the events of every frame up to `frame` into the queue for window `windowId`, in order,
  // calling `drain` (which empties the queue into the window) whenever a few thousand are waiting,
  // so that any number of events in one frame arrives. `consoleOpen`: whether the console line is
  // open as the frame starts. Fails (as the environment) when SDL refuses an event or the virtual
  // gamepad.
  Result<void> feed(int frame, std::uint32_t windowId, bool consoleOpen, const std::function<void()>& drain);

 private:
  Result<void> push(SDL_Event event, const std::function<void()>& drain);
  Result<void> pressKey(std::uint32_t windowId, SDL_Keycode key, const std::function<void()>& drain);
  Result<void> pushText(std::uint32_t windowId, const std::string& text, const std::function<void()>& drain);
  Result<void> pushMouse(std::uint32_t windowId, const MouseEvent& mouse, const std::function<void()>& drain);
  Result<void> setAxis(const AxisEvent& axis);

  std::vector<ScriptedEvent> events_;
  std::vector<std::pair<int, double>> times_;  // frame and duration, by frame
  std::function<void()> reload_;
  std::string source_;
  std::size_t next_ = 0;
  int pushed_ = 0;  // since the queue was last drained
  SDL_Joystick* virtualPad_ = nullptr;
};

}  // namespace sandbox
