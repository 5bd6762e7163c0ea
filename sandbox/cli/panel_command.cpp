// spindrel-sandbox panel: load the module, apply --set values, render the plugin's settings page to a PNG.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "sandbox/cli/checked_output.h"
#include "sandbox/cli/commands.h"
#include "sandbox/cli/interrupt.h"
#include "sandbox/host/console_text.h"
#include "sandbox/host/module_file.h"
#include "sandbox/host/module_loader.h"
#include "sandbox/render/output_folder.h"
#include "sandbox/ui/settings_window.h"

namespace sandbox {

namespace {

constexpr const char* kDefaultOut = "out/panel.png";

constexpr const char* kPanelUsage =
    "usage: spindrel-sandbox panel [--set NAME=VALUE ...] [--out FILE.png] [--module PATH]\n"
    "  Loads the module, applies the console values and renders its settings page to a PNG.\n"
    "  --set NAME=VALUE   a console value; repeatable\n"
    "  --out FILE.png     the image to write, default out/panel.png (replaced only once complete)\n"
    "  --module PATH      the module to load (a bare name is a file in the current folder)\n"
    "exit codes: 0 done, 1 environment (write, space, permission), 2 bad input or arguments,\n"
    "            130/143 interrupted (SIGINT/SIGTERM; nothing replaced)\n";

int usageError(const std::string& message) {
  return reportFailure(Failure::badInput("spindrel-sandbox panel: " + message));
}

}  // namespace

int runPanelCommand(int argc, char** argv) {
  std::string outPath = kDefaultOut;
  std::string modulePath = defaultModulePath();
  std::vector<std::pair<std::string, std::string>> sets;  // name, value text
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kPanelUsage, stdout);
      return kExitDone;
    } else if (arg == "--set") {
      if (!hasValue) return usageError("--set needs NAME=VALUE");
      const std::string assignment = argv[++i];
      const auto equals = assignment.find('=');
      if (equals == std::string::npos || equals == 0)
        return usageError("--set '" + printableText(assignment) + "': expected NAME=VALUE");
      sets.emplace_back(assignment.substr(0, equals), assignment.substr(equals + 1));
    } else if (arg == "--out") {
      if (!hasValue || argv[i + 1][0] == '\0') return usageError("--out needs a file name");
      outPath = argv[++i];
    } else if (arg == "--module") {
      if (!hasValue || argv[i + 1][0] == '\0') return usageError("--module needs a path");
      modulePath = modulePathArgument(argv[++i]);
    } else {
      return usageError("unknown argument '" + printableText(arg) +
                        "' (usage: panel [--set NAME=VALUE ...] [--out FILE.png])");
    }
  }
  installInterruptHandlers("panel", "nothing written");

  SandboxHost host;
  auto plugin = LoadedPlugin::load(modulePath, host);
  if (!plugin) return reportFailure(plugin.failure());
  // Values go in after onLoad has registered the variables, as a player's console would set them.
  for (const auto& [name, value] : sets) {
    if (const auto done = host.cvars().setFromText(name, value); !done)
      return usageError("--set " + printableText(name) + "=" + printableText(value) + ": " + done.error());
  }
  const auto png = settingsPagePng(**plugin);
  if (!png) return reportFailure(png.failure());
  // Unloaded before anything is written: a hook that fails there fails the command.
  if (auto unloaded = (*plugin)->unload(); !unloaded) return reportFailure(unloaded.failure());
  if (const int signal = interruptSignal(); signal != 0) return reportFailure(interruptedFailure(signal));
  if (auto failed = writeOutputFile(outPath, *png); !failed) return reportFailure(failed.failure());
  outputsWritten();
  std::printf("panel: wrote %s\n", printableText(outPath).c_str());
  CheckedOutput out(stdout, "standard output");
  if (auto failed = out.finish(); !failed) return reportFailure(failed.failure());
  return kExitDone;
}

}  // namespace sandbox
