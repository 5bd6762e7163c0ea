/*
 * Runs a plugin module in a child PluginProcess started from a copy of its file, and swaps the
 * copy when the file changes or the player asks. load makes the first copy through swap. poll
 * watches the file's stamp and an optional build-status file and tells the caller when a reload is
 * due; reload and swapSaying perform it and report it. Console variable values the player set are
 * kept in values_ across loads and replayed onto each new process. Console lines, frames and the
 * settings page go through the running process, and each loaded process's first failure is
 * reported once.
 */
#include "sandbox/live/live_plugin.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "sandbox/core/console_value_text.h"
#include "sandbox/core/module_file.h"
#include "sandbox/core/shown_text.h"

namespace sandbox {
namespace {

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
  // The file clock is converted to the system clock, then to time_t, so localtime_r can give local
  // hours.
  const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(when));
  std::tm local{};
  localtime_r(&seconds, &local);
  return fmt::format("{:02}:{:02}:{:02}", local.tm_hour, local.tm_min, local.tm_sec);
}

std::string firstLine(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  std::getline(in, line);
  // A CR left by a line written with CRLF is dropped before trimming.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return std::string(trim(line));
}

void removeFile(const std::string& path) {
  std::error_code ignored;
  // Errors such as a file already gone are ignored; an empty path means there is no copy.
  if (!path.empty()) std::filesystem::remove(path, ignored);
}

}  // namespace

Result<std::unique_ptr<LivePlugin>> LivePlugin::load(LivePluginOptions options, LiveMessages& messages,
                                                     LiveClock::time_point now) {
  options.path = modulePathArgument(options.path);
  // The sink keeps a reference to messages, so messages must outlive the plugin.
  options.process.logSink = [&messages](const std::string& line) { messages.log(line); };
  auto copies = ModuleCopies::create();
  if (!copies) return copies.failure();
  std::unique_ptr<LivePlugin> plugin(new LivePlugin(std::move(options), messages, std::move(*copies), now));
  // When the first swap fails, load fails and the new plugin is destroyed.
  if (auto done = plugin->swap(); !done) return done.failure();
  // The loaded file's stamp counts as taken and seen, so poll does not reload the file just
  // loaded.
  plugin->taken_ = plugin->seen_ = plugin->loadedStamp_;
  return plugin;
}

LivePlugin::LivePlugin(LivePluginOptions options, LiveMessages& messages, std::unique_ptr<ModuleCopies> copies,
                       LiveClock::time_point now)
    : options_(std::move(options)), messages_(messages), copies_(std::move(copies)), seenSince_(now) {
  // The status file's current stamp is recorded, so an old status is not read as a build that just
  // ended.
  if (!options_.buildStatusPath.empty()) buildStatusStamp_ = stampOf(options_.buildStatusPath);
}

LivePlugin::~LivePlugin() { (void)unload(); }

std::string LivePlugin::name() const { return std::filesystem::path(options_.path).stem().string(); }

void LivePlugin::say(std::string line) {
  messages_.tell(line);
  lines_.push_back(std::move(line));
}

void LivePlugin::failed(const Failure& failure) {
  // Interrupted failures are never said; exchange returns the old flag, so only the first failure
  // since the last successful swap is said.
  if (failure.kind == Failure::Kind::Interrupted || std::exchange(faultTold_, true)) return;
  say(failure.message);
}

void LivePlugin::takePlayerValues() {
  if (running()) values_.takeSet(process_->cvars());
}

const ConsoleVariables& LivePlugin::cvars() const {
  static const ConsoleVariables none;
  if (process_) return process_->cvars();
  // After a failed load the previous table stays visible; otherwise an empty table.
  return loadFailed_ ? lastTable_ : none;
}

Result<void> LivePlugin::unload() {
  // These are reset before the early return, so an unload with no process still clears a failed
  // load's table.
  loadFailed_ = false;
  lastTable_ = ConsoleVariables();
  if (!process_) return {};
  // Values are taken while the process and its table still exist.
  takePlayerValues();
  // A dead child has nothing left to unload: ending it is all.
  Result<void> unloaded = process_->dead() ? Result<void>{} : process_->unload();
  process_.reset();
  calls_.clear();
  // The copy is removed only after its process has ended.
  removeFile(std::exchange(copyPath_, std::string()));
  if (!unloaded && unloaded.failure().kind == Failure::Kind::Interrupted) return unloaded.failure();
  // The process is gone even though onUnload failed, so the message says so.
  if (!unloaded) return Failure::badInput(unloaded.error() + "; unloaded all the same");
  return {};
}

Result<void> LivePlugin::swap() {
  // The copied bytes are checked before anything is unloaded: a file that is no module leaves the plugin running.
  auto copied = copies_->copy(options_.path);
  if (!copied) return copied.failure();
  auto [copyPath, stamp] = std::move(*copied);
  // The table is held so cvars() can still show it if the new start fails.
  ConsoleVariables before = process_ ? process_->cvars() : std::move(lastTable_);
  // A failed onUnload is kept and returned at the end, so the caller hears of it even when the new
  // copy starts.
  Result<void> unloaded = unload();
  PluginProcessOptions options = options_.process;
  options.shownPath = options_.path;
  options.moduleChecked = true;
  auto started = PluginProcess::start(copyPath, options);
  // The old process is already gone here: loadFailed_ and lastTable_ let cvars() show the previous
  // values.
  if (!started) {
    removeFile(copyPath);
    loadFailed_ = true;
    lastTable_ = std::move(before);
    return started.failure();
  }
  process_ = std::move(*started);
  // Calls recorded while the module loaded become the first ones shown.
  calls_ = process_->recorder().take();
  copyPath_ = std::move(copyPath);
  loadedStamp_ = stamp;
  faultTold_ = false;
  refused_.clear();
  // Kept values are replayed; a refused value is noted and its default stays, but a death while
  // setting fails the swap.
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

void LivePlugin::swapSaying(const char* verb, LiveClock::time_point now) {
  // The file as it is now has had its chance: the watch waits for it to change again.
  taken_ = stampOf(options_.path);
  const std::string before = copyPath_;
  const auto done = swap();
  // A new copy runs: even when its predecessor's onUnload failed, this is a reload.
  const bool swapped = running() && copyPath_ != before;
  if (swapped) {
    // On success, taken_ becomes the copied bytes' stamp, which may be newer than the one read
    // above.
    taken_ = loadedStamp_;
    reloadedAt_ = now;
  }
  if (!done)
    say(done.error());
  else
    say(fmt::format("{} {} (written {})", verb, printableText(options_.path), clockTime(loadedStamp_.modified)));
  // Refusals are said only when a new copy runs; each successful start clears refused_.
  if (swapped)
    for (const std::string& refused : refused_) say(refused);
}

void LivePlugin::reload(LiveClock::time_point now) { swapSaying("reloaded", now); }

bool LivePlugin::buildEnded() {
  if (options_.buildStatusPath.empty()) return false;
  const FileStamp stamp = stampOf(options_.buildStatusPath);
  // An unchanged stamp means nothing new was written.
  if (stamp == buildStatusStamp_) return false;
  buildStatusStamp_ = stamp;
  const std::string status = firstLine(options_.buildStatusPath);
  const bool wasBuilding = std::exchange(building_, status == "building");
  // "failed: undefined symbol" reports the text after the seven characters of "failed:", and no
  // reload follows.
  if (status.rfind("failed:", 0) == 0) {
    say(fmt::format("build failed, {}: {}", running() ? "the running plugin stays" : "no plugin runs",
                    printableText(trim(std::string_view(status).substr(7)))));
    return false;
  }
  // True only when a build ends: "building" followed by "ok" gives wasBuilding true and building_
  // false.
  return wasBuilding && !building_;
}

bool LivePlugin::poll(LiveClock::time_point now) {
  const bool built = buildEnded();
  // While a build runs, its linker may leave the file half written for any time.
  if (building_) return false;
  const FileStamp file = stampOf(options_.path);
  // After a build ends, a changed file is taken at once, without the quiet period.
  if (built && file.exists && file != taken_) return true;
  // Any change restarts the quiet period.
  if (file != seen_) {
    seen_ = file;
    seenSince_ = now;
    return false;
  }
  // With quietPeriod 300 ms, a write at t and another at t+100 ms delay the reload until t+400 ms.
  if (!file.exists || file == taken_ || now - seenSince_ < options_.quietPeriod) return false;
  taken_ = file;
  return true;
}

bool LivePlugin::runPluginCommand(const std::string& line, LiveClock::time_point now) {
  const auto word = words(line);
  if (word.empty() || word[0] != "plugin") return false;
  // Exactly three words: a verb and the plugin's name.
  if (word.size() != 3 || (word[1] != "load" && word[1] != "unload" && word[1] != "reload"))
    say("plugin: use plugin load NAME, plugin unload NAME or plugin reload NAME");
  else if (word[2] != name())
    say(fmt::format("plugin: no plugin '{}' here (this window has '{}')", printableText(word[2]), name()));
  else if (word[1] == "reload")
    reload(now);
  else if (word[1] == "load" && running())  // a child that died is no loaded plugin: load starts a fresh one
    say(fmt::format("plugin: {} is already loaded (plugin reload {} swaps it)", name(), name()));
  else if (word[1] == "load")
    swapSaying("loaded", now);
  else if (!process_ && !stopped())
    say(fmt::format("plugin: {} is not loaded", name()));
  else if (auto done = unload(); !done)
    say(done.error());
  else
    say(fmt::format("unloaded {}", name()));
  // Any line starting with "plugin" is consumed, even when refused.
  return true;
}

// A value typed while no plugin is loaded is the player's all the same: it applies at the next load.
Result<std::string> LivePlugin::keepForLater(const std::string& line) {
  const std::string_view trimmed = trim(line);
  const std::size_t split = std::min(trimmed.find_first_of(" \t"), trimmed.size());
  const std::string name(trimmed.substr(0, split));
  // Only qdr_ names are kept; any other line needs a running plugin.
  if (name.rfind("qdr_", 0) != 0) return Failure::badInput("no plugin is loaded: F5 or plugin load loads it");
  std::string_view value = trim(trimmed.substr(split));
  // Surrounding quotes are stripped, so a quoted 1.5 keeps 1.5; a quote left inside or an
  // unprintable character is refused.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  if (value.empty())
    return Failure::badInput(fmt::format("'{}' has no value (expected: name value)", printableText(name)));
  if (value.find('"') != std::string_view::npos || printableText(value) != value)
    return Failure::badInput(fmt::format("'{}' is no value for {}", printableText(value), printableText(name)));
  values_.keep(name, std::string(value));
  return fmt::format("{} = {} (kept for later: no plugin is loaded)", printableText(name), value);
}

Result<std::string> LivePlugin::runLine(const std::string& line, LiveClock::time_point now) {
  // Plugin commands come first, so they work with no process.
  if (runPluginCommand(line, now)) return std::string();
  if (!running() && stopped()) return Failure::badInput("the plugin has stopped: F5 or plugin load starts it again");
  if (!running()) return keepForLater(line);
  if (auto done = process_->runConsoleLine(line); !done) {
    // A failed line is reported through failed() only when the process died; otherwise the caller
    // gets it alone.
    if (process_->dead()) failed(done.failure());
    return done.failure();
  }
  takePlayerValues();
  // For "name value" lines, the variable's text after setting is echoed; a line with no space or
  // tab returns an empty string.
  if (const auto space = line.find_first_of(" \t"); space != std::string::npos)
    if (const ConsoleVariable* var = process_->cvars().find(trim(std::string_view(line).substr(0, space))))
      return fmt::format("{} = {}", var->registration.name, var->text);
  return std::string();
}

Result<void> LivePlugin::setUp(const ConsoleSetup& setup, std::FILE* notes) {
  // Needs a started process: process_ is dereferenced.
  if (auto done = setUpConsole(*process_, setup, notes); !done) return done.failure();
  takePlayerValues();
  calls_.clear();
  (void)process_->recorder().take();
  return {};
}

void LivePlugin::drawFrame(const GameState& state, const CvarAssignments& cvars, int frame) {
  if (!running()) return;
  // The first refused assignment is shown and the rest skipped; a death ends the frame at once.
  for (const auto& [name, value] : cvars)
    if (auto done = process_->setFromText(name, value); !done) {
      if (process_->dead()) return failed(done.failure());
      messages_.show(fmt::format("cvars.{}: {}", printableText(name), done.error()));  // checked at the start
      break;
    }
  // The frame's state is copied into the process before runFrame reads it.
  process_->game() = state;
  (void)process_->recorder().take();  // the page's, since the last frame
  // After a failing drawable no drawable of the plugin is called again; a reload brings them back.
  auto drawn = process_->runFrame(frame);
  // calls_ holds only what this frame's drawables recorded.
  calls_ = process_->recorder().take();
  if (!drawn) failed(drawn.failure());
  takePlayerValues();
}

std::optional<PageFrame> LivePlugin::drawSettings(const PageInput& input) {
  if (!hasSettingsPage()) return std::nullopt;
  auto page = process_->drawSettings(input);
  takePlayerValues();
  // A failed page is reported once, and no page is shown.
  if (page) return std::move(*page);
  failed(page.failure());
  return std::nullopt;
}

std::string LivePlugin::status(bool fixedClock) const {
  const std::string file = printableText(std::filesystem::path(options_.path).filename().string());
  if (building_) return fmt::format("module {}: building", file);
  if (stopped()) return fmt::format("module {}: the plugin stopped (F5 loads it again)", file);
  if (!running()) return fmt::format("module {}: not loaded (F5 loads it)", file);
  // fixedClock puts 00:00:00 in place of the file's time, so the line does not depend on when the
  // file was written.
  return fmt::format("module {}, written {}", file, fixedClock ? "00:00:00" : clockTime(loadedStamp_.modified));
}

}  // namespace sandbox
