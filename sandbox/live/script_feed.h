// The events of an input script fed to the live window through SDL's own event queue, at their
// frames, so that they take the path a person's input takes.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sandbox/core/result.h"
#include "sandbox/live/input_script.h"

namespace sandbox {

// Axis and button events drive SDL's virtual gamepad, attached at the first one.
class ScriptFeed {
 public:
  ScriptFeed() = default;
  ~ScriptFeed();
  ScriptFeed(const ScriptFeed&) = delete;
  ScriptFeed& operator=(const ScriptFeed&) = delete;

  // The script to feed (read from `source`), from its first event. Frame durations and the end mark
  // are kept apart (frameSeconds, lastFrame); reload events call `reload`.
  void load(std::vector<ScriptedEvent> events, std::string source, std::function<void()> reload);
  // The duration the script gives frame `frame`: the last one given at or before it; none before the first.
  std::optional<double> frameSeconds(int frame) const;
  // The last frame of a recorded session, which the replay ends after: its end mark; without one, in a
  // script that gives durations, the last frame any line names. None: the script does not end the run.
  std::optional<int> lastFrame() const { return lastFrame_; }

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
  Result<void> attachPad();
  Result<void> setAxis(const AxisEvent& axis);
  Result<void> setButton(const ButtonEvent& button);

  std::vector<ScriptedEvent> events_;
  std::vector<std::pair<int, double>> times_;  // frame and duration, by frame
  std::optional<int> lastFrame_;
  std::function<void()> reload_;
  std::string source_;
  std::size_t next_ = 0;
  int pushed_ = 0;  // since the queue was last drained
  SDL_Joystick* virtualPad_ = nullptr;
};

}  // namespace sandbox
