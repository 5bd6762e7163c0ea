// Runs input files on a host that has a plugin loaded: a scenario's console values and frames, and
// the console set-up every command that loads the plugin shares (a player's config file among it).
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

// Applies console values; the first bad one fails with a message naming `where` (a field path).
Result<void> applyCvars(GameSession& game, const CvarAssignments& cvars, const std::string& where);
Result<void> applyCvars(SandboxHost& host, const CvarAssignments& cvars, const std::string& where);

// Sets the canvas and top-level console values, then for each frame its console values, its game
// state and one host frame. `afterFrame(i)` runs after frame i; when it returns false, the run ends
// there (done, with the frames so far) and the plugin sees no further frame. A bad console value
// stops the run with "<source>: <field>: <problem>", an exception out of a drawable with the host's
// line for it (SandboxHost::pluginFault), a crash or hang in the plugin host process with its line
// (plugin_process.h).
Result<void> runScenario(GameSession& game, const Scenario& scenario, const std::string& source,
                         const std::function<bool(int)>& afterFrame = {});
Result<void> runScenario(SandboxHost& host, const Scenario& scenario, const std::string& source,
                         const std::function<bool(int)>& afterFrame = {});

// The console line that turns the switch `name` on: "qdr_ar2_enabled 1".
std::string previewGuideLine(const char* name);

// Where a command's console values come from once the plugin is loaded, applied in this order.
struct ConsoleSetup {
  const char* command = "";  // names the command in messages: "render", "live", "panel"
  // Switches turned on first, each by its console line (the preview's guides; the panel has none).
  std::span<const char* const> guidesOn;
  std::string scenarioSource;                                          // names the scenario in messages
  std::span<const std::pair<std::string, std::string>> scenarioCvars;  // the scenario's top-level values
  // Values the run sets later, with the field each came from ("frames[3].cvars"): tried on a copy of
  // the console, so that a bad one is found before anything is written.
  std::span<const std::pair<std::string, CvarAssignments>> laterCvars;
  std::string configPath;                                     // empty: none
  std::span<const std::pair<std::string, std::string>> sets;  // --set, in order
};

// Applies `setup` to the game's console. A config file's lines passed over are counted in one note on
// `notes` ("config.cfg: 4 lines passed over (other variables and commands)"). Every failure is bad
// input, one line: a module whose plugin lacks the preview's variables is not this plugin.
Result<void> setUpConsole(GameSession& game, const ConsoleSetup& setup, std::FILE* notes);
Result<void> setUpConsole(SandboxHost& host, const ConsoleSetup& setup, std::FILE* notes);

}  // namespace sandbox
