// spindrel-sandbox panel: load the module, apply the console values, render the plugin's settings page to a PNG.
#include <cstdio>
#include <string>

#include "sandbox/cli/command_files.h"
#include "sandbox/cli/command_options.h"
#include "sandbox/cli/commands.h"
#include "sandbox/cli/interrupt.h"
#include "sandbox/core/module_loader.h"
#include "sandbox/core/shown_text.h"
#include "sandbox/files/output_folder.h"
#include "sandbox/process/plugin_process.h"
#include "sandbox/process/settings_page.h"
#include "sandbox/scenario/scenario_runner.h"

namespace sandbox {

int runPanelCommand(int argc, char** argv) {
  const auto options = parsePanelOptions(argc, argv);
  if (const auto ended = openCommand(Command::Panel, options, "nothing written")) return *ended;

  // A stop while the command waits on the plugin is this command's stop.
  auto fromPlugin = [](const Failure& failure) {
    return reportFailure(failure.kind == Failure::Kind::Interrupted ? interruptedFailure(failure.signal) : failure);
  };
  const auto hookTimeout = hookTimeoutSetting();
  if (!hookTimeout) return reportFailure(hookTimeout.failure());
  PluginProcessOptions processOptions;
  processOptions.hookTimeout = *hookTimeout;
  processOptions.stopRequested = interruptSignal;
  const std::string modulePath = options->modulePath.empty() ? defaultModulePath() : options->modulePath;
  auto plugin = PluginProcess::start(modulePath, processOptions);
  if (!plugin) return fromPlugin(plugin.failure());
  PluginProcess& game = **plugin;
  // Values go in after onLoad has registered the variables, as a player's console would set them.
  ConsoleSetup console;
  console.command = "panel";
  console.configPath = options->configPath;
  console.sets = options->sets;
  if (auto done = setUpConsole(game, console, stderr); !done) return fromPlugin(done.failure());
  const auto png = settingsPagePng(game);
  if (!png) return fromPlugin(png.failure());
  // Unloaded before anything is written: a hook that fails there fails the command.
  if (auto unloaded = game.unload(); !unloaded) return fromPlugin(unloaded.failure());
  if (const int signal = interruptSignal(); signal != 0) return reportFailure(interruptedFailure(signal));
  if (auto failed = writeOutputFile(options->outPath, *png); !failed) return reportFailure(failed.failure());
  commandFinishing(false);
  std::printf("panel: wrote %s\n", printableText(options->outPath).c_str());
  CheckedOutput out(stdout, "standard output");
  if (auto failed = out.finish(); !failed) return reportFailure(failed.failure());
  return kExitDone;
}

}  // namespace sandbox
