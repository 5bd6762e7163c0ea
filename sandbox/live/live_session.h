// One run of the live window, frame by frame: the real module in its plugin host process
// (reloadable_plugin.h), the player's values (player_values.h), the game state
// (live_flight.h), the player's input (live_input.h), the plugin's canvas painted every displayed
// frame (live_painter.h), the overlay and settings page (live_overlay.h), the console line
// (live_console.h), and the outputs of --screenshot, --stats, --save and --record (live_outputs.h,
// input_script.h).
//
// Console values are applied in this order, as the preview does: the preview's guide lines (every
// guide on, preview_guides.h), the scenario's "cvars", the config file, the --set values; a played
// back frame's own "cvars" just before it. Everything wrong with the input is found before the
// window opens.
//
// Controls: arrows or WASD hold the stick (live_input.h), as does a gamepad's left stick; R puts the
// car back at its start; Space pauses; F2 opens and closes the settings window; F5 reloads the module
// (module_watch.h: it also reloads by itself once a rebuilt module file has settled); F6 opens the
// console line (Enter runs "name value" or "plugin load|unload|reload NAME", Esc or F6 closes it);
// F12 saves a screenshot in --screenshots-dir, the console line open or not; Esc quits. Any stick
// input during playback takes the car over.
//
// Time: the flight moves on by the real time between frames (at most 0.1 s), in the flight model's
// fixed 1/240 s steps. With --frames every frame counts as exactly 1/60 s instead, so that a
// scripted run gives the same frames on any machine.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sandbox/core/call_records.h"
#include "sandbox/core/console_variables.h"
#include "sandbox/core/game_state.h"
#include "sandbox/core/result.h"
#include "sandbox/live/frame_stats.h"
#include "sandbox/live/live_options.h"

namespace sandbox {

class LiveModule;
class PlayerValues;
struct Scene;

inline constexpr double kScriptedFrameSeconds = 1.0 / 60.0;

// What a session tells the command around it, and asks of it.
struct LiveHooks {
  std::FILE* messages = nullptr;         // progress of a long input parse, failed F12 screenshots; null: none
  std::function<int()> interruptSignal;  // the signal that asked the run to stop, or 0; empty: none ever does
};

class LiveSession {
 public:
  // Checks the input, loads the module, applies the console values and opens the window. Bad
  // arguments, files and values fail as bad input; the module, the display (none, or one that
  // cannot give a window) as the environment; a signal while the input is read as interrupted.
  static Result<std::unique_ptr<LiveSession>> start(const LiveOptions& options, LiveHooks hooks = {});
  ~LiveSession();
  LiveSession(const LiveSession&) = delete;
  LiveSession& operator=(const LiveSession&) = delete;

  // One displayed frame. Returns false once the run is over: Esc, the window closed, --frames
  // reached, a signal (see LiveHooks), or a script SDL would not take. The last frame is written
  // as --screenshot.
  bool runFrame();
  // Writes --save's file. Each output is written even when another failed; the first failure is
  // returned (the others told on LiveHooks::messages), or an interrupted failure after a signal.
  Result<void> finish();

  // What went wrong so far: outputs not written, a script that could not be fed.
  const std::vector<Failure>& failures() const;
  const std::vector<FrameTimes>& times() const;
  // Frames shown so far.
  int frames() const;
  // Whether the settings window and the console line are open.
  bool settingsOpen() const;
  bool consoleOpen() const;
  LiveModule& module();
  // The console values in force: the plugin's (a dead child's last ones stay); and the player's.
  const ConsoleVariables& cvars() const;
  const PlayerValues& playerValues() const;
  // A console line as the console line (F6) runs it, plugin commands included: its answer, or why not.
  Result<std::string> runConsoleLine(const std::string& line);
  // The game state of the frame shown last, and the host calls the plugin made in it (or in the frame
  // it failed in); none when no plugin runs.
  const GameState& shown() const;
  const std::vector<CallRecord>& calls() const;
  // The scene drawn last: while the plugin is stopped, the last frame it drew.
  const Scene& scene() const;

 private:
  struct State;
  explicit LiveSession(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};

// The command's whole run: start, frames until the end, finish; --stats figures to `out`.
Result<void> runLive(const LiveOptions& options, std::FILE* out, const LiveHooks& hooks = {});

// The qdr_ values as console lines in a player's config form, one a line: name "value".
std::string savedSettings(const ConsoleVariables& cvars);

}  // namespace sandbox
