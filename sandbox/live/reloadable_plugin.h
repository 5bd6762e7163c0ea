// The live window's plugin: the module running in a plugin host process of its own
// (sandbox/process/plugin_process.h), swapped for a fresh one on reload, with the player's values
// carried over (player_values.h). Every load goes through a private copy of the module file, so that
// a build can rewrite the file at any time; the copies folder belongs to this process, so it goes
// whatever the child does.
//
// A swap first copies the file, reading it once, and checks what it copied as the loader does; only
// then is the running child unloaded (onUnload, its drawable, deleteMe, the module closed) and ended,
// and a fresh child started on the copy, which it opens once, with the system loader alone; its
// messages name the module file. The player's values apply to it once it
// has loaded; a variable nobody set takes the new module's default.
//
// A child that crashes, hangs or misbehaves is dead: its last console table stays readable (the
// console values stay), no further call reaches it, and the next reload starts a fresh one. A load
// that fails (the module's code crashed, threw or hung in it) leaves the plugin stopped the same way,
// with the console values of the plugin that ran before it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sandbox/core/console_variables.h"
#include "sandbox/core/module_reload.h"
#include "sandbox/core/result.h"
#include "sandbox/live/player_values.h"
#include "sandbox/process/plugin_process.h"

namespace sandbox {

class ReloadablePlugin {
 public:
  // Loads the plugin from a private copy of the module file at `path` (see PluginProcess::start for
  // the failures; they name `path`, never the copy). `values` are the player's, applied after every
  // load and taken from every answer.
  static Result<std::unique_ptr<ReloadablePlugin>> load(const std::string& path, PlayerValues& values,
                                                        PluginProcessOptions options = {});
  ~ReloadablePlugin();
  ReloadablePlugin(const ReloadablePlugin&) = delete;
  ReloadablePlugin& operator=(const ReloadablePlugin&) = delete;

  // Swaps in the module file as it is now, or loads it when no plugin runs. A file that fails its
  // checks leaves the running plugin as it was. After the unload, a failing load leaves no plugin
  // running; the player's values wait for the next load. An onUnload that throws or crashes is
  // reported, but the child is ended and the new one started all the same.
  Result<void> reload();
  // Unloads the running plugin and ends its child; nothing when none runs. The player's values wait.
  Result<void> unload();

  // The child, alive or dead; null when none was started or it was unloaded.
  PluginProcess* process() const { return process_.get(); }
  // The child when it runs a plugin: alive.
  PluginProcess* running() const { return process_ && !process_->dead() ? process_.get() : nullptr; }
  // Whether the plugin's code failed: its child died, or the last load failed. Until the next load
  // (or an unload) the console values stay as they were.
  bool stopped() const { return process_ ? process_->dead() : loadFailed_; }
  // The console values in force: the child's table (a dead child's last one, or the last child's
  // when a load failed); empty when no plugin was loaded.
  const ConsoleVariables& cvars() const;
  // Takes the values the child's table marks as set into the player's values; after every call that
  // can change the table.
  void takePlayerValues();
  PlayerValues& playerValues() { return values_; }

  const std::string& path() const { return path_; }
  // The module file as it was when the running (or last) plugin was copied from it.
  const FileStamp& loadedStamp() const { return loadedStamp_; }
  // Kept values the last load's plugin refused, one line each; they take that plugin's default.
  const std::vector<std::string>& refusedValues() const { return refused_; }
  // The private copy the child was started on; empty when none runs.
  const std::string& copyPath() const { return copyPath_; }

 private:
  ReloadablePlugin(std::string path, PlayerValues& values, PluginProcessOptions options,
                   std::unique_ptr<ModuleCopies> copies)
      : path_(std::move(path)), values_(values), options_(std::move(options)), copies_(std::move(copies)) {}

  std::string path_;
  PlayerValues& values_;
  PluginProcessOptions options_;
  std::unique_ptr<ModuleCopies> copies_;
  std::unique_ptr<PluginProcess> process_;
  std::string copyPath_;
  FileStamp loadedStamp_;
  std::vector<std::string> refused_;
  bool loadFailed_ = false;
  ConsoleVariables lastTable_;  // the last child's, while a failed load leaves none
};

}  // namespace sandbox
