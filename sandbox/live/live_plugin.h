// The plugin in the live window, its one owner: the module running in a plugin host process of its
// own, started from a private copy (module_copies.h) so that a build can rewrite the file at any time;
// reloaded once a rewritten file has settled or its build has ended, on F5 and by the console's plugin
// commands; and the player's values carried from one child to the next (player_values.h). What it has
// to say goes to the window's messages (live_messages.h) and is kept in lines().
#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sandbox/core/result.h"
#include "sandbox/live/frame_clock.h"
#include "sandbox/live/live_messages.h"
#include "sandbox/live/module_copies.h"
#include "sandbox/live/player_values.h"
#include "sandbox/process/plugin_process.h"
#include "sandbox/scenario/scenario_runner.h"

namespace sandbox {

struct LivePluginOptions {
  std::string path;  // the module file
  // A file a build loop replaces whole with one line: "building", "failed: FIRST ERROR" or "built"; empty: none.
  std::string buildStatusPath;
  // A rewritten file is taken once it has stayed the same this long: a build writes it in pieces.
  std::chrono::milliseconds quietPeriod{300};
  PluginProcessOptions process;
};

class LivePlugin {
 public:
  // How long the overlay says "reloaded" after a reload.
  static constexpr std::chrono::milliseconds kReloadedShown{2000};

  // Loads the module (its failures name the module file, never the copy).
  static Result<std::unique_ptr<LivePlugin>> load(LivePluginOptions options, LiveMessages& messages,
                                                  LiveClock::time_point now);
  ~LivePlugin();
  LivePlugin(const LivePlugin&) = delete;
  LivePlugin& operator=(const LivePlugin&) = delete;

  // Once a frame, before the plugin draws: true when the module file has settled or been built, for
  // the caller to reload it (the session records every reload); says a failed build's error.
  bool poll(LiveClock::time_point now);
  // Swaps in the module file as it is now, or loads it when none runs. A file that is no loadable
  // module leaves the running plugin as it was; an onUnload that fails is said and the swap goes on.
  void reload(LiveClock::time_point now);
  // A console line as F6 runs it: "plugin load|unload|reload NAME", or "name value" in the child (kept
  // for the next load while none is loaded); its answer ("qdr_segmentnum = 6"), empty for none, or why not.
  Result<std::string> runLine(const std::string& line, LiveClock::time_point now);
  // Unloads the running plugin as the window closes: the onUnload's failure, with the line a reload gives it.
  Result<void> unload();

  // The console values before the first frame.
  Result<void> setUp(const ConsoleSetup& setup, std::FILE* notes);
  // One frame of `state` with a played back frame's own values; a failure is said once until the next load.
  void drawFrame(const GameState& state, const CvarAssignments& cvars, int frame);
  // One frame of the settings page; none when the plugin has no page running or it failed.
  std::optional<PageFrame> drawSettings(const PageInput& input);
  bool hasSettingsPage() const { return running() && process_->hasSettingsPage(); }
  // The host calls of the last frame drawn (the one it failed in, once stopped) or of the load.
  const std::vector<CallRecord>& calls() const { return calls_; }
  // The plugin's name from its descriptor; empty when none was started.
  std::string pluginName() const { return process_ ? process_->descriptor().pluginName : std::string(); }

  // Whether a child runs the plugin; whether its code failed (the child died, or the last load failed).
  bool running() const { return process_ && !process_->dead(); }
  bool stopped() const { return process_ ? process_->dead() : loadFailed_; }
  // The console values in force: a dead child's or failed load's predecessor's stay; empty when none was loaded.
  const ConsoleVariables& cvars() const;
  const PlayerValues& playerValues() const { return values_; }

  // The overlay's line: the file, when it was written (00:00:00 on a fixed clock), whether it runs.
  std::string status(bool fixedClock = false) const;
  bool recentlyReloaded(LiveClock::time_point now) const { return reloadedAt_ && now - *reloadedAt_ < kReloadedShown; }
  // Every line said about the plugin (reloads, failures, command answers), oldest first.
  const std::vector<std::string>& lines() const { return lines_; }
  // The private copy in use; empty when none runs.
  const std::string& copyPath() const { return copyPath_; }

 private:
  LivePlugin(LivePluginOptions options, LiveMessages& messages, std::unique_ptr<ModuleCopies> copies,
             LiveClock::time_point now);
  void say(std::string line);
  // A call into the child failed: one line, once until the next load; a stop by a signal is none.
  void failed(const Failure& failure);
  void takePlayerValues();
  Result<void> endChild();
  // Loads the file as it is now in place of the running plugin; the result and its line.
  Result<void> swap();
  void swapSaying(const char* verb, LiveClock::time_point now);
  bool runPluginCommand(const std::string& line, LiveClock::time_point now);
  Result<std::string> keepForLater(const std::string& line);
  bool buildEnded();
  std::string name() const;

  LivePluginOptions options_;
  LiveMessages& messages_;
  std::unique_ptr<ModuleCopies> copies_;
  std::unique_ptr<PluginProcess> process_;
  std::vector<CallRecord> calls_;  // taken from the child's recorder after each frame
  PlayerValues values_;
  std::string copyPath_;
  FileStamp loadedStamp_;  // the module file as the running (or last) plugin was copied from it
  bool loadFailed_ = false;
  ConsoleVariables lastTable_;        // the last child's, while a failed load leaves none
  std::vector<std::string> refused_;  // kept values the last load's plugin refused, one line each
  bool faultTold_ = false;
  // The watch: the file taken last, and the one seen last with since when.
  FileStamp taken_, seen_;
  LiveClock::time_point seenSince_;
  FileStamp buildStatusStamp_;
  bool building_ = false;
  std::optional<LiveClock::time_point> reloadedAt_;
  std::vector<std::string> lines_;
};

}  // namespace sandbox
