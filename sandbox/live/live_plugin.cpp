#include "sandbox/live/live_plugin.h"

#include <fmt/format.h>

#include <algorithm>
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

// A value typed while no plugin is loaded is the player's all the same: it applies at the next load.
Result<std::string> LivePlugin::keepForLater(const std::string& line) {
  const std::string_view trimmed = trim(line);
  const std::size_t split = std::min(trimmed.find_first_of(" \t"), trimmed.size());
  const std::string name(trimmed.substr(0, split));
  if (name.rfind("qdr_", 0) != 0) return Failure::badInput("no plugin is loaded: F5 or plugin load loads it");
  std::string_view value = trim(trimmed.substr(split));
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  if (value.empty())
    return Failure::badInput(fmt::format("'{}' has no value (expected: name value)", printableText(name)));
  if (value.find('"') != std::string_view::npos || printableText(value) != value)
    return Failure::badInput(fmt::format("'{}' is no value for {}", printableText(value), printableText(name)));
  module_->plugin().playerValues().keep(name, std::string(value));
  return fmt::format("{} = {} (kept for later: no plugin is loaded)", printableText(name), value);
}

Result<std::string> LivePlugin::runLine(const std::string& line) {
  if (runPluginCommand(line)) return std::string();
  PluginProcess* child = running();
  if (child == nullptr && module_->plugin().stopped())
    return Failure::badInput("the plugin has stopped: F5 or plugin load starts it again");
  if (child == nullptr) return keepForLater(line);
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
