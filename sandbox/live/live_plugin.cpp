#include "sandbox/live/live_plugin.h"

#include <fmt/format.h>

#include <utility>

#include "sandbox/core/console_value_text.h"
#include "sandbox/core/shown_text.h"

namespace sandbox {

void LivePlugin::reload() {
  module_->reload(WatchClock::now());
  faultTold_ = false;
  tellLines();
}

bool LivePlugin::runPluginCommand(const std::string& line) {
  const PluginProcess* before = module_->plugin().process();
  // "plugin reload" is recorded as the line it is, which asks again when it is replayed.
  if (!module_->runCommand(line, WatchClock::now(), [this] { reload(); })) return false;
  if (module_->plugin().process() != before) faultTold_ = false;
  tellLines();
  return true;
}

Result<std::string> LivePlugin::runLine(const std::string& line) {
  if (runPluginCommand(line)) return std::string();
  PluginProcess* child = running();
  if (child == nullptr)
    return Failure::badInput(module_->plugin().stopped() ? "the plugin has stopped: F5 or plugin load starts it again"
                                                         : "no plugin is loaded: F5 or plugin load loads it");
  if (auto done = child->runConsoleLine(line); !done) {
    if (child->dead()) failed(done.failure());
    return done.failure();
  }
  module_->plugin().takePlayerValues();
  if (const auto space = line.find_first_of(" \t"); space != std::string::npos)
    if (const ConsoleVariable* var = child->cvars().find(trim(std::string_view(line).substr(0, space))))
      return fmt::format("{} = {}", var->registration.name, var->text);
  return std::string();
}

void LivePlugin::failed(const Failure& failure) {
  if (failure.kind == Failure::Kind::Interrupted) return;
  if (std::exchange(faultTold_, true)) return;
  module_->note(failure.message);
  tellLines();
}

Result<void> LivePlugin::applyFrameCvars(const CvarAssignments& cvars) {
  PluginProcess* child = running();
  for (const auto& [name, value] : cvars) {
    if (child == nullptr || child->dead()) return {};
    if (auto done = child->setFromText(name, value); !done) {
      if (child->dead()) failed(done.failure());
      return Failure::badInput(fmt::format("cvars.{}: {}", printableText(name), done.error()));
    }
  }
  return {};
}

void LivePlugin::tellLines() {
  const auto& lines = module_->lines();
  for (; linesTold_ < lines.size(); ++linesTold_) messages_.tell(lines[linesTold_]);
}

}  // namespace sandbox
