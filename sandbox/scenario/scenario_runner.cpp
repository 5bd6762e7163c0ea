/*
 * Drives a loaded plugin through a scenario and prepares its console before a run. runScenario
 * sets the canvas and the top-level console values, then for each frame sets that frame's values,
 * replaces the game state and runs the frame, stopping at the first failure or when afterFrame
 * asks. setUpConsole applies a command's sources in a fixed order: preview guides, scenario
 * values, config file, then --set values. It then tries the frames' later values on a copy so a
 * bad one fails before any frame runs. The SandboxHost overloads wrap the host in a HostSession
 * and call the GameSession versions.
 */
#include "sandbox/scenario/scenario_runner.h"

#include <fmt/format.h>

#include <string_view>

#include "sandbox/core/shown_text.h"
#include "sandbox/scenario/config_file.h"

namespace sandbox {
namespace {

// Sets the values in order; the first bad one fails with "<source>: <field>.<name>: <problem>".
Result<void> applyCvars(GameSession& game, std::span<const std::pair<std::string, std::string>> cvars,
                        const std::string& source, const std::string& field) {
  // Stops at the first refused value; the values set before it stay set.
  for (const auto& [name, value] : cvars)
    if (auto done = game.setFromText(name, value); !done)
      return Failure::badInput(fmt::format("{}: {}.{}: {}", source, field, printableText(name), done.error()));
  return {};
}

}  // namespace

Result<void> runScenario(GameSession& game, const Scenario& scenario, const std::string& source,
                         const std::function<bool(int)>& afterFrame) {
  // The canvas is set before the top-level values, so those values are applied with the scenario's
  // canvas already in place.
  game.game().canvasSize = scenario.canvas;
  if (auto done = applyCvars(game, scenario.cvars, source, "cvars"); !done) return done;
  for (std::size_t i = 0; i < scenario.frames.size(); ++i) {
    const ScenarioFrame& frame = scenario.frames[i];
    // A frame's values are set before its state replaces the game's, and its field name gives the
    // message its index, such as "frames[3].cvars".
    if (auto done = applyCvars(game, frame.cvars, source, fmt::format("frames[{}].cvars", i)); !done) return done;
    game.game() = frame.state;
    // The index fits an int because a scenario holds at most kMaxScenarioFrames frames.
    if (auto done = game.runFrame(static_cast<int>(i)); !done) return done;
    // afterFrame runs only after a frame that succeeded; returning false ends the run as a
    // success.
    if (afterFrame && !afterFrame(static_cast<int>(i))) break;
  }
  return {};
}

Result<void> runScenario(SandboxHost& host, const Scenario& scenario, const std::string& source,
                         const std::function<bool(int)>& afterFrame) {
  HostSession game(host);
  return runScenario(game, scenario, source, afterFrame);
}

std::string previewGuideLine(const char* name) { return fmt::format("{} 1", name); }

Result<void> setUpConsole(GameSession& game, const ConsoleSetup& setup, std::FILE* notes) {
  for (const char* name : setup.guidesOn) {
    const std::string line = previewGuideLine(name);
    // A guide switch the plugin refuses fails with a message saying the plugin is not this plugin.
    if (auto done = game.runConsoleLine(line); !done)
      return Failure::badInput(fmt::format("spindrel-sandbox {}: not this plugin: it refused the preview's '{}': {}",
                                           setup.command, line, done.error()));
  }
  if (auto done = applyCvars(game, setup.scenarioCvars, setup.scenarioSource, "cvars"); !done) return done;
  if (!setup.configPath.empty()) {
    auto run = runConfigFile(game, setup.configPath);
    if (!run) return run.failure();
    // Only a config with lines passed over, and a `notes` stream to write to, gives a note; "1
    // line" is singular and any other count is plural.
    if (run->passedOver > 0 && notes != nullptr)
      std::fprintf(notes, "%s: %d line%s passed over (other variables and commands)\n", run->name.c_str(),
                   run->passedOver, run->passedOver == 1 ? "" : "s");
  }
  // The --set values come last, so they override both the scenario's values and the config's.
  for (const auto& [name, value] : setup.sets)
    if (auto done = game.setFromText(name, value); !done)
      return Failure::badInput(fmt::format("spindrel-sandbox {}: --set {}={}: {}", setup.command, printableText(name),
                                           printableText(value), done.error()));
  // The values are only tried here on a copy, so the live console keeps its state; runScenario
  // sets them for real before each frame.
  ConsoleVariables check = game.cvars();  // the frames' own values, tried on a copy
  for (const auto& [field, later] : setup.laterCvars)
    for (const auto& [name, value] : later)
      if (auto done = check.setFromText(name, value); !done)
        return Failure::badInput(
            fmt::format("{}: {}.{}: {}", setup.scenarioSource, field, printableText(name), done.error()));
  return {};
}

Result<void> setUpConsole(SandboxHost& host, const ConsoleSetup& setup, std::FILE* notes) {
  HostSession game(host);
  return setUpConsole(game, setup, notes);
}

}  // namespace sandbox
