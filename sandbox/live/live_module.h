// The live window's module: reloaded when a rewrite of its file has settled, on F5 and by the
// console's "plugin load|unload|reload NAME"; what a build loop says of its builds; and what the
// overlay says about the module.
//
// A changed module file is taken once it has settled (file_watch.h); a file that fails its checks
// then is reported once and waited for again. A linker on a busy machine can pause for longer than
// the quiet period, so a build loop that says when it builds (a build status file, below) holds the
// reload until its build has ended, and then has it at once.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sandbox/core/module_reload.h"
#include "sandbox/core/result.h"
#include "sandbox/live/file_watch.h"
#include "sandbox/live/reloadable_plugin.h"

namespace sandbox {

class LiveModule {
 public:
  // How long the overlay says "reloaded" after a reload.
  static constexpr std::chrono::milliseconds kReloadedShown{2000};

  // Loads the module at `path` in a plugin host process, with the player's `values`. `buildStatusPath`, if not empty,
  // names a file that a build loop replaces whole (by a rename) with one line: "building" while it builds the module,
  // "failed: FIRST ERROR" after a failed build, "built" after one that worked.
  static Result<std::unique_ptr<LiveModule>> load(const std::string& path, PlayerValues& values,
                                                  std::string buildStatusPath, PluginProcessOptions options = {});

  // The child that runs the plugin, or null (none loaded, or it died).
  PluginProcess* running() const { return plugin_->running(); }
  ReloadablePlugin& plugin() { return *plugin_; }
  const ReloadablePlugin& plugin() const { return *plugin_; }

  // Once a frame, before the plugin draws: true when the module file has settled or been built, for
  // the caller to reload it (the session records every reload); says a failed build's error.
  bool poll(WatchClock::time_point now);
  // Reloads now.
  void reload(WatchClock::time_point now);
  // Runs a console line that is a plugin command; false for any other line. "plugin reload" calls
  // `reload`, which is to come back to reload() above.
  bool runCommand(std::string_view line, WatchClock::time_point now, const std::function<void()>& reload);

  // The overlay's line about the module: its file, when that was written (00:00:00 on a fixed
  // clock), whether it runs (or died).
  std::string status(bool fixedClock = false) const;
  // Whether the overlay should say "reloaded".
  bool recentlyReloaded(WatchClock::time_point now) const;
  // Every line the module has had to say (failures, reloads, command answers), oldest first.
  const std::vector<std::string>& lines() const { return lines_; }
  // A line about the plugin from elsewhere (plugin code that failed in a frame or on its page), kept
  // with the others.
  void note(std::string line) { say(std::move(line)); }
  // The private copy of the module in use; empty when no plugin runs.
  const std::string& copyPath() const { return plugin_->copyPath(); }

 private:
  LiveModule(std::unique_ptr<ReloadablePlugin> plugin, std::string buildStatusPath, WatchClock::time_point now);
  // Reads the build status when it changed; true when a build has just ended with a module.
  bool buildEnded();
  // Loads the module file as it is now, in place of the running plugin if there is one.
  void swap(const char* verb, WatchClock::time_point now);
  void say(std::string line) { lines_.push_back(std::move(line)); }
  // Says how a load or reload went; `copyBefore` is the copy that ran before it, `verb` names it.
  void report(const Result<void>& done, const std::string& copyBefore, const char* verb, WatchClock::time_point now);
  std::string name() const;

  std::unique_ptr<ReloadablePlugin> plugin_;
  FileWatch moduleWatch_;
  std::string buildStatusPath_;
  FileStamp buildStatusStamp_;
  bool building_ = false;
  std::optional<WatchClock::time_point> reloadedAt_;
  std::vector<std::string> lines_;
};

}  // namespace sandbox
