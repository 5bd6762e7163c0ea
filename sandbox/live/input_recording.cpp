/*
 * Collects the session's input per frame as script events while recording is on, and takeLines
 * hands them out as lines and empties the buffer. Pad stick, pad buttons and frame duration are
 * kept only when they change, compared with the last values kept.
 */
#include "sandbox/live/input_recording.h"

namespace sandbox {

void InputRecording::addInput(int frame, const SDL_Event& event, bool consoleOpen) {
  if (!on_) return;
  if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
    const SDL_Keycode code = event.key.keysym.sym;
    // While the console is open these keys edit or run its line, so they are left out here.
    const bool consoleTakes = consoleOpen && (code == SDLK_RETURN || code == SDLK_KP_ENTER || code == SDLK_BACKSPACE);
    // Keys SDL cannot name are dropped, since a script names its keys and such a key could not be
    // read back.
    if (!consoleTakes && code != SDLK_F5 && (event.key.repeat == 0 || code == SDLK_F12) &&
        SDL_GetKeyName(code)[0] != '\0')
      add(frame, KeyEvent{code, event.type == SDL_KEYDOWN});
  } else if (event.type == SDL_MOUSEMOTION) {
    add(frame, MouseEvent{event.motion.x, event.motion.y, std::nullopt});
  } else if ((event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) &&
             event.button.button == SDL_BUTTON_LEFT) {
    add(frame, MouseEvent{event.button.x, event.button.y, event.type == SDL_MOUSEBUTTONDOWN});
  }
}

void InputRecording::addPad(int frame, const Gamepads& pads) {
  if (!on_ || !pads.any()) return;
  const FlightInput raw = pads.leftStick();
  // leftStick flips y to point up; flipping it back stores SDL's raw axis direction, which a
  // replayed axis event feeds to the virtual pad.
  const float x = raw.lateral, y = -raw.vertical;
  if (padX_ != x) add(frame, AxisEvent{SDL_CONTROLLER_AXIS_LEFTX, x});
  if (padY_ != y) add(frame, AxisEvent{SDL_CONTROLLER_AXIS_LEFTY, y});
  padX_ = x;
  padY_ = y;
  for (std::size_t i = 0; i < kAirRollPadButtons.size(); ++i)
    if (const bool down = pads.holds(kAirRollPadButtons[i]); down != padButtons_[i]) {
      add(frame, ButtonEvent{kAirRollPadButtons[i], down});
      padButtons_[i] = down;
    }
}

void InputRecording::addFrameTime(int frame, double seconds) {
  if (!on_ || seconds_ == seconds) return;
  seconds_ = seconds;
  add(frame, FrameTime{seconds});
}

std::string InputRecording::takeLines() {
  std::string lines;
  for (const ScriptedEvent& event : events_) lines += scriptLine(event) + "\n";
  events_.clear();
  return lines;
}

}  // namespace sandbox
