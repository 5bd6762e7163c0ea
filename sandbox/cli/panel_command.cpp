// spindrel-sandbox panel: load the module, apply the console values, render the plugin's settings page to a PNG.
#include <cstdio>
#include <string>

#include "sandbox/cli/command_files.h"
#include "sandbox/cli/command_options.h"
#include "sandbox/cli/commands.h"
#include "sandbox/cli/interrupt.h"
#include "sandbox/files/output_folder.h"
#include "sandbox/host/console_text.h"
#include "sandbox/host/module_loader.h"
#include "sandbox/scenario/scenario_runner.h"
#include "sandbox/ui/settings_window.h"

namespace sandbox {

int runPanelCommand(int argc, char** argv) {
  const auto options = parsePanelOptions(argc, argv);
  if (!options) return reportFailure(options.failure());
  if (options->help) return printUsage(Command::Panel);
  if (auto checked = checkOutputsAreNotInputs(commandFiles(*options)); !checked)
    return reportFailure(checked.failure());
  installInterruptHandlers("panel", "nothing written");

  SandboxHost host;
  const std::string modulePath = options->modulePath.empty() ? defaultModulePath() : options->modulePath;
  auto plugin = LoadedPlugin::load(modulePath, host);
  if (!plugin) return reportFailure(plugin.failure());
  // Values go in after onLoad has registered the variables, as a player's console would set them.
  ConsoleSetup console;
  console.command = "panel";
  console.configPath = options->configPath;
  console.sets = options->sets;
  if (auto done = setUpConsole(host, console, stderr); !done) return reportFailure(done.failure());
  const auto png = settingsPagePng(**plugin);
  if (!png) return reportFailure(png.failure());
  // Unloaded before anything is written: a hook that fails there fails the command.
  if (auto unloaded = (*plugin)->unload(); !unloaded) return reportFailure(unloaded.failure());
  if (const int signal = interruptSignal(); signal != 0) return reportFailure(interruptedFailure(signal));
  if (auto failed = writeOutputFile(options->outPath, *png); !failed) return reportFailure(failed.failure());
  commandFinishing(false);
  std::printf("panel: wrote %s\n", printableText(options->outPath).c_str());
  CheckedOutput out(stdout, "standard output");
  if (auto failed = out.finish(); !failed) return reportFailure(failed.failure());
  return kExitDone;
}

}  // namespace sandbox
