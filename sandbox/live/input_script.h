// Scripted input for the live window: JSON Lines of timed events, one event a line.
//
//   {"frame": 10, "key": "Right", "down": true}        a key by its SDL name ("Right", "F2", "Space", "R")
//   {"frame": 30, "axis": "leftx", "value": 0.7}       a gamepad axis by its SDL name, -1 to 1
//   {"frame": 35, "button": "x", "down": true}         a gamepad button by its SDL name ("x", "leftshoulder",
//                                                      "rightshoulder", ...): pressed (true) or let go (false)
//   {"frame": 40, "console": "qdr_segmentnum 6"}       a line typed into the console line and entered; the
//                                                      console line is opened for it if closed, and closed again
//   {"frame": 50, "mouse": [120, 80], "down": true}    the pointer moves to window pixels (x right, y down);
//                                                      "down" presses (true) or releases (false) the left button
//   {"frame": 60, "reload": true}                      the module reloaded, as F5 does
//   {"frame": 61, "seconds": 0.0167}                   the frame's duration, and every later frame's until the
//                                                      next such line (a recorded session writes one only when
//                                                      the duration changes)
//   {"frame": 90, "end": true}                         a recorded session's last frame: the replay ends after it
// A script with durations but no end ends after the last frame that has a duration of its own (the
// recordings made before end marks, which give every frame its duration).
// An event is delivered at the start of its frame (frames count from 0), in file order within a frame.
// Blank lines are skipped; unknown fields are errors.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "sandbox/core/result.h"

namespace sandbox {

struct KeyEvent {
  int keycode = 0;  // SDL_Keycode
  bool down = false;
};
struct AxisEvent {
  int axis = 0;        // SDL_GameControllerAxis
  float value = 0.0f;  // -1 to 1
};
struct ConsoleEvent {
  std::string line;
};
struct MouseEvent {
  int x = 0;  // window pixels
  int y = 0;
  std::optional<bool> down;  // left button; none: the pointer only moves
};

struct ButtonEvent {
  int button = 0;  // SDL_GameControllerButton
  bool down = false;
};

struct ReloadEvent {};
struct FrameTime {
  double seconds = 0.0;  // the frame's duration
};
struct EndEvent {};  // the recording's last frame

struct ScriptedEvent {
  int frame = 0;
  std::variant<KeyEvent, AxisEvent, ConsoleEvent, MouseEvent, ReloadEvent, FrameTime, ButtonEvent, EndEvent> event;
};

// One event as a line of the script (no newline), read back by parseInputScript as it was.
std::string scriptLine(const ScriptedEvent& event);

// Told how far a long parse has come (bytes of the text read so far, and in all), every few
// thousand lines; a failure it returns (an interrupt) stops the parse with that failure.
using ParseProgress = std::function<std::optional<Failure>(std::size_t done, std::size_t total)>;

// Parses the text of an input file, events in delivery order. A failure is bad input, one line:
// "<source>:<line>: <field>: <problem>".
Result<std::vector<ScriptedEvent>> parseInputScript(const std::string& text, const std::string& source,
                                                    const ParseProgress& progress = {});
// Reads and parses the file at `path`.
Result<std::vector<ScriptedEvent>> loadInputScript(const std::string& path, const ParseProgress& progress = {});

}  // namespace sandbox
