// The plugin as the live window drives it: the module (live_module.h) reloaded on request, console
// lines run in its child (plugin commands included), its frame's own console values, and plugin code
// that failed, told once until the next load. Whatever the module has to say is told to the player
// (live_messages.h) as it comes.
#pragma once

#include <memory>
#include <string>

#include "sandbox/core/result.h"
#include "sandbox/live/live_messages.h"
#include "sandbox/live/live_module.h"
#include "sandbox/scenario/flight_scenario.h"

namespace sandbox {

class LivePlugin {
 public:
  LivePlugin(std::unique_ptr<LiveModule> module, LiveMessages& messages)
      : module_(std::move(module)), messages_(messages) {}

  LiveModule& module() { return *module_; }
  const LiveModule& module() const { return *module_; }
  // The child that runs the plugin, or null.
  PluginProcess* running() const { return module_->running(); }

  // Reloads the module now (F5, a settled or built file, a script's reload event, "plugin reload").
  void reload();
  // A console line as the console line (F6) runs it: a plugin command, or "name value" in the child
  // (kept for the next load while none is loaded); its answer ("qdr_segmentnum = 6"), empty for none,
  // or why not.
  Result<std::string> runLine(const std::string& line);
  // A call into the child failed: one line, once until the next load; a dead child's line names the
  // hook, the frame and the cause. A stop asked by a signal is no fault of the plugin's.
  void failed(const Failure& failure);
  // A played back frame's own console values, in the child; the first refused one fails.
  Result<void> applyFrameCvars(const CvarAssignments& cvars);
  // Tells what the module had to say since last time.
  void tellLines();

 private:
  bool runPluginCommand(const std::string& line);
  Result<std::string> keepForLater(const std::string& line);

  std::unique_ptr<LiveModule> module_;
  LiveMessages& messages_;
  std::size_t linesTold_ = 0;  // of LiveModule::lines()
  bool faultTold_ = false;     // the running plugin failed (threw, or its child died), and the window said so
};

}  // namespace sandbox
