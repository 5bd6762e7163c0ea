/*
 * Keeps one reloadable plugin and decides when to reload it: poll watches the module file and a
 * build status file, swap reloads and report records the outcome. Every message goes into lines_
 * through say, oldest first. buildEnded must run before the module file is checked, because it
 * updates building_, which holds back any reload while a build runs. runCommand answers the
 * console's plugin commands, and status composes the overlay line.
 */
#include "sandbox/live/live_module.h"

#include <fmt/format.h>

#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "sandbox/core/console_value_text.h"
#include "sandbox/core/shown_text.h"

namespace sandbox {
namespace {

// Splits at runs of whitespace; leading, trailing and repeated spaces produce no empty words.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
    std::size_t end = at;
    while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
    if (end > at) out.push_back(line.substr(at, end - at));
    at = end;
  }
  return out;
}

// "15:21:07", local time.
std::string clockTime(std::filesystem::file_time_type when) {
  // Converts the file clock to the system clock first, because only the system clock converts to
  // time_t.
  const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(when));
  std::tm local{};
  localtime_r(&seconds, &local);
  return fmt::format("{:02}:{:02}:{:02}", local.tm_hour, local.tm_min, local.tm_sec);
}

std::string firstLine(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  std::getline(in, line);
  // Strips a trailing carriage return so a status file with Windows line endings still compares
  // equal to "building".
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return std::string(trim(line));
}

}  // namespace

Result<std::unique_ptr<LiveModule>> LiveModule::load(const std::string& path, PlayerValues& values,
                                                     std::string buildStatusPath, PluginProcessOptions options) {
  auto plugin = ReloadablePlugin::load(path, values, std::move(options));
  if (!plugin) return plugin.failure();
  return std::unique_ptr<LiveModule>(new LiveModule(std::move(*plugin), std::move(buildStatusPath), WatchClock::now()));
}

LiveModule::LiveModule(std::unique_ptr<ReloadablePlugin> plugin, std::string buildStatusPath,
                       WatchClock::time_point now)
    : plugin_(std::move(plugin)),
      moduleWatch_(plugin_->loadedStamp(), now),
      buildStatusPath_(std::move(buildStatusPath)) {
  // The stamp taken now means a status file that already existed is not read as a build that just
  // ended.
  if (!buildStatusPath_.empty()) buildStatusStamp_ = stampOf(buildStatusPath_);
}

std::string LiveModule::name() const { return std::filesystem::path(plugin_->path()).stem().string(); }

void LiveModule::report(const Result<void>& done, const std::string& copyBefore, const char* verb,
                        WatchClock::time_point now) {
  // A new copy runs: even when its predecessor's onUnload threw, this is a reload.
  const bool swapped = running() != nullptr && plugin_->copyPath() != copyBefore;
  if (swapped) {
    moduleWatch_.take(plugin_->loadedStamp());
    reloadedAt_ = now;
  }
  if (!done)
    say(done.error());
  else
    say(fmt::format("{} {} (written {})", verb, printableText(plugin_->path()),
                    clockTime(plugin_->loadedStamp().modified)));
  if (swapped)
    for (const std::string& refused : plugin_->refusedValues()) say(refused);
}

bool LiveModule::buildEnded() {
  if (buildStatusPath_.empty()) return false;
  const FileStamp stamp = stampOf(buildStatusPath_);
  // An unchanged stamp means the file was not replaced, so it is not read again.
  if (stamp == buildStatusStamp_) return false;
  buildStatusStamp_ = stamp;
  const std::string status = firstLine(buildStatusPath_);
  const bool wasBuilding = building_;
  building_ = status == "building";
  // Prefix test; substr(7) skips exactly "failed:" and trim drops the space, so "failed: x.cpp:3:
  // error" says "x.cpp:3: error".
  if (status.rfind("failed:", 0) == 0) {
    say(fmt::format("build failed, {}: {}", running() ? "the running plugin stays" : "no plugin runs",
                    printableText(trim(std::string_view(status).substr(7)))));
    return false;
  }
  // True only on the transition from "building" to anything else, so "built" seen twice in a row
  // reloads once.
  return wasBuilding && !building_;
}

bool LiveModule::poll(WatchClock::time_point now) {
  const bool built = buildEnded();
  // While a build runs, its linker may leave the file half written for any time.
  if (building_) return false;
  const FileStamp module = stampOf(plugin_->path());
  // A build that just ended reloads as soon as the file differs, without waiting for it to settle.
  return (built && moduleWatch_.changed(module)) || moduleWatch_.settled(module, now);
}

void LiveModule::reload(WatchClock::time_point now) { swap("reloaded", now); }

void LiveModule::swap(const char* verb, WatchClock::time_point now) {
  // The file as it is now has had its chance: the watch waits for it to change again.
  moduleWatch_.take(stampOf(plugin_->path()));
  const std::string before = plugin_->copyPath();
  const auto done = plugin_->reload();
  report(done, before, verb, now);
}

bool LiveModule::runCommand(std::string_view line, WatchClock::time_point now, const std::function<void()>& reload) {
  const auto word = words(line);
  if (word.empty() || word[0] != "plugin") return false;
  // Any other shape of plugin command gets the usage line but still counts as handled.
  if (word.size() != 3 || (word[1] != "load" && word[1] != "unload" && word[1] != "reload")) {
    say("plugin: use plugin load NAME, plugin unload NAME or plugin reload NAME");
    return true;
  }
  // Only this window's module stem is accepted, for example "plugin reload foo" for foo.so.
  if (word[2] != name()) {
    say(fmt::format("plugin: no plugin '{}' here (this window has '{}')", printableText(word[2]), name()));
    return true;
  }
  if (word[1] == "reload") {
    reload();
  } else if (word[1] == "load") {
    // A child that died is no loaded plugin: "plugin load" starts a fresh one.
    if (running() != nullptr)
      say(fmt::format("plugin: {} is already loaded (plugin reload {} swaps it)", name(), name()));
    else
      swap("loaded", now);
  } else if (plugin_->process() == nullptr && !plugin_->stopped()) {
    say(fmt::format("plugin: {} is not loaded", name()));
  } else if (auto done = plugin_->unload(); !done) {
    say(done.error());
  } else {
    say(fmt::format("unloaded {}", name()));
  }
  return true;
}

std::string LiveModule::status(bool fixedClock) const {
  const std::string file = std::filesystem::path(plugin_->path()).filename().string();
  // The first matching case wins: building, then stopped, then not loaded, then the written time.
  if (building_) return fmt::format("module {}: building", printableText(file));
  if (plugin_->stopped()) return fmt::format("module {}: the plugin stopped (F5 loads it again)", printableText(file));
  if (running() == nullptr) return fmt::format("module {}: not loaded (F5 loads it)", printableText(file));
  return fmt::format("module {}, written {}", printableText(file),
                     fixedClock ? "00:00:00" : clockTime(plugin_->loadedStamp().modified));
}

bool LiveModule::recentlyReloaded(WatchClock::time_point now) const {
  // Nothing has been reloaded while reloadedAt_ is empty, so this is false.
  return reloadedAt_ && now - *reloadedAt_ < kReloadedShown;
}

}  // namespace sandbox
