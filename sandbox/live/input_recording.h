// --record: the session's input as it reached the window, kept as an input script (input_script.h)
// that --input replays frame for frame; window resizes, the wheel and the page's typed text are not.
#pragma once

#include <SDL.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sandbox/live/gamepads.h"
#include "sandbox/live/held_input.h"
#include "sandbox/live/input_script.h"

namespace sandbox {

class InputRecording {
 public:
  // `on`: --record was given; otherwise nothing is kept.
  explicit InputRecording(bool on = false) : on_(on) {}

  // An event of frame `frame`.
  template <typename Event>
  void add(int frame, Event event) {
    if (!on_) return;
    ScriptedEvent& added = events_.emplace_back();
    added.frame = frame;
    added.event.template emplace<Event>(std::move(event));
  }
  // A key, pointer or left button event from SDL, before the window handles it (`consoleOpen`: the
  // console line is open, and its Enter and Backspace are recorded as the line it runs). F5 is
  // recorded as the reload it asks for; a held key's repeats change nothing.
  void addInput(int frame, const SDL_Event& event, bool consoleOpen);
  // The first pad's stick, raw, and its air-roll buttons, when they changed since the last frame:
  // replayed on SDL's virtual gamepad, they read the same.
  void addPad(int frame, const Gamepads& pads);
  // The duration of frame `frame`, seconds: kept only when it differs from the last one kept, since
  // a duration holds for every frame after it until the next.
  void addFrameTime(int frame, double seconds);
  // The mark of the session's last frame, so that a replay ends where the session ended.
  void addEnd(int lastFrame) { add(lastFrame, EndEvent{}); }

  // The events added since the last call, as script lines: the stream beside --record's file.
  std::string takeLines();

 private:
  bool on_;
  std::vector<ScriptedEvent> events_;
  std::optional<float> padX_, padY_;  // the pad's stick as last recorded
  AirRollButtons padButtons_{};       // the pad's air-roll buttons as last recorded
  std::optional<double> seconds_;     // the frame duration last recorded
};

}  // namespace sandbox
