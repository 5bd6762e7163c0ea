// Runs a scenario's console values and frames on a host with a plugin loaded, and the console set-up
// every command shares.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "sandbox/core/console_variables.h"
#include "sandbox/core/game_session.h"
#include "sandbox/core/result.h"
#include "sandbox/core/sandbox_host.h"
#include "sandbox/scenario/scenario.h"

namespace sandbox {

// Sets the canvas and console values, then runs each frame with its values and state; when
// `afterFrame(i)` returns false the run ends there, done. Fails with "<source>: <field>: <problem>" on a
// bad value, or the plugin's fault line.
Result<void> runScenario(GameSession& game, const Scenario& scenario, const std::string& source,
                         const std::function<bool(int)>& afterFrame = {});
Result<void> runScenario(SandboxHost& host, const Scenario& scenario, const std::string& source,
                         const std::function<bool(int)>& afterFrame = {});

// The console line that turns the switch `name` on: "qdr_ar2_enabled 1".
std::string previewGuideLine(const char* name);

// Where a command's console values come from, applied in this order.
struct ConsoleSetup {
  const char* command = "";  // names the command in messages: "render", "live", "panel"
  // Switches turned on first, each by its console line (the preview's guides; the panel has none).
  std::span<const char* const> guidesOn;
  std::string scenarioSource;                                          // names the scenario in messages
  std::span<const std::pair<std::string, std::string>> scenarioCvars;  // the scenario's top-level values
  // Values the run sets later, by field ("frames[3].cvars"): tried on a copy, so a bad one fails first.
  std::span<const std::pair<std::string, CvarAssignments>> laterCvars;
  std::string configPath;                                     // empty: none
  std::span<const std::pair<std::string, std::string>> sets;  // --set, in order
};

// Applies `setup`; a config's lines passed over are counted in one note on `notes`. Every failure is
// bad input, one line (a plugin without the preview's variables is not this plugin).
Result<void> setUpConsole(GameSession& game, const ConsoleSetup& setup, std::FILE* notes);
Result<void> setUpConsole(SandboxHost& host, const ConsoleSetup& setup, std::FILE* notes);

}  // namespace sandbox
