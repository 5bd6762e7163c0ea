// One run of the live window, frame by frame: the plugin (live_plugin.h), the game state, the player's
// keys and pad, a replayed script, the frame's time, the canvas, overlay, settings page and console
// line, and the outputs. Console values apply as the preview's do (its guides, the scenario's, the
// config file's, --set's; a played back frame's own just before it); all input is checked before the
// window opens.
#pragma once

#include <chrono>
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
#include "sandbox/live/frame_clock.h"
#include "sandbox/live/live_options.h"
#include "sandbox/scenario/flight_scenario.h"

namespace sandbox {

class LivePlugin;
struct Scene;

// What a session tells the command around it, and asks of it (live_messages.h).
struct LiveHooks {
  std::FILE* messages = nullptr;         // warnings and progress (failed F12 screenshots, a long parse); null: none
  std::function<int()> interruptSignal;  // the signal that asked the run to stop, or 0; empty: none ever does
  std::FILE* out = nullptr;              // lines for the player ("live: ...") and --stats; null: none
  // The command's stop line for a signal; empty: an interrupted failure naming the signal's number.
  std::function<Failure(int signal)> stopped;
  std::function<LiveClock::time_point()> now;            // the session's clock; empty: the steady clock
  std::optional<std::chrono::milliseconds> quietPeriod;  // how long a rewritten module must settle; none: 300 ms
  std::optional<std::chrono::milliseconds> hookTimeout;  // how long a plugin hook may run; none: the default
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
  // Writes --save's file, and --stats' figures once every output is written. Each output is written even when another
  // failed; the first failure is returned (the others told on LiveHooks::messages), or LiveHooks::stopped after a
  // signal.
  Result<void> finish();

  // What went wrong so far: outputs not written, a script that could not be fed.
  const std::vector<Failure>& failures() const;
  const std::vector<FrameTimes>& times() const;
  // Frames shown so far.
  int frames() const;
  // Whether the settings window and the console line are open.
  bool settingsOpen() const;
  bool consoleOpen() const;
  // The console line's history: what was run there, its answers, and the plugin's last log lines.
  const std::vector<std::string>& consoleHistory() const;
  const LivePlugin& plugin() const;
  // A console line as the console line (F6) runs it, plugin commands included: its answer, or why not.
  Result<std::string> runConsoleLine(const std::string& line);
  // The game state of the frame shown last, and the host calls the plugin made in it (or in the frame
  // it failed in); none when no plugin runs.
  const GameState& shown() const;
  // What the player holds now: the stick and the air-roll button.
  FlightInput held() const;
  const std::vector<CallRecord>& calls() const;
  // The scene drawn last: while the plugin is stopped, the last frame it drew.
  const Scene& scene() const;

 private:
  struct State;
  explicit LiveSession(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};

// The command's whole run: start, frames until the end, finish; --stats figures to `hooks.out`.
Result<void> runLive(const LiveOptions& options, const LiveHooks& hooks = {});

// The qdr_ values as console lines in a player's config form, one a line: name "value".
std::string savedSettings(const ConsoleVariables& cvars);

}  // namespace sandbox
