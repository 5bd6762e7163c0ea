#include "sandbox/live/reloadable_plugin.h"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>

#include "sandbox/core/module_file.h"
#include "sandbox/core/shown_text.h"

namespace sandbox {
namespace {

void removeFile(const std::string& path) {
  std::error_code ignored;
  if (!path.empty()) std::filesystem::remove(path, ignored);
}

const ConsoleVariables& noVariables() {
  static const ConsoleVariables none;
  return none;
}

}  // namespace

Result<std::unique_ptr<ReloadablePlugin>> ReloadablePlugin::load(const std::string& givenPath, PlayerValues& values,
                                                                 PluginProcessOptions options) {
  const std::string path = modulePathArgument(givenPath);
  auto copies = ModuleCopies::create();
  if (!copies) return copies.failure();
  std::unique_ptr<ReloadablePlugin> plugin(new ReloadablePlugin(path, values, std::move(options), std::move(*copies)));
  if (auto done = plugin->reload(); !done) return done.failure();
  return plugin;
}

ReloadablePlugin::~ReloadablePlugin() { (void)unload(); }

const ConsoleVariables& ReloadablePlugin::cvars() const {
  if (process_) return process_->cvars();
  return loadFailed_ ? lastTable_ : noVariables();
}

void ReloadablePlugin::takePlayerValues() {
  if (running() != nullptr) values_.takeSet(process_->cvars());
}

Result<void> ReloadablePlugin::unload() {
  loadFailed_ = false;
  lastTable_ = ConsoleVariables();
  if (!process_) return {};
  takePlayerValues();
  // A dead child has nothing left to unload: ending it is all.
  Result<void> unloaded = process_->dead() ? Result<void>{} : process_->unload();
  process_.reset();
  removeFile(std::exchange(copyPath_, std::string()));
  if (!unloaded && unloaded.failure().kind == Failure::Kind::Interrupted) return unloaded.failure();
  if (!unloaded) return Failure::badInput(unloaded.error() + "; unloaded all the same");
  return {};
}

Result<void> ReloadablePlugin::reload() {
  // The file is read once, as it is copied, and what was copied is checked as the loader checks a
  // module; the child opens the copy with the system loader alone. Every line names the module file.
  auto copied = copies_->copy(path_);
  if (!copied) return copied.failure();
  const auto& [copyPath, stamp] = *copied;
  ConsoleVariables before = process_ ? process_->cvars() : std::move(lastTable_);
  Result<void> unloaded = unload();

  PluginProcessOptions options = options_;
  options.shownPath = path_;
  options.moduleChecked = true;
  auto started = PluginProcess::start(copyPath, options);
  if (!started) {
    removeFile(copyPath);
    loadFailed_ = true;
    lastTable_ = std::move(before);
    return started.failure();
  }
  process_ = std::move(*started);
  copyPath_ = copyPath;
  loadedStamp_ = stamp;
  refused_.clear();
  for (const auto& [name, value] : values_.values()) {
    if (process_->dead()) break;
    if (process_->cvars().find(name) == nullptr) continue;  // this module has no such variable: it waits
    if (auto done = process_->setFromText(name, value); !done) {
      if (process_->dead()) return done.failure();
      refused_.push_back(fmt::format("{}: kept value not taken, the default stays: {}", name, done.error()));
    }
  }
  return unloaded;
}

}  // namespace sandbox
