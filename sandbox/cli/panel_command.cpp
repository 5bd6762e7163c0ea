// spindrel-sandbox panel: load the module, apply --set values, render the plugin's settings page to a PNG.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "module_loader.h"
#include "settings_window.h"

namespace sandbox {

namespace {

constexpr const char* kDefaultOut = "out/panel.png";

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
    if (arg == "--set") {
      if (!hasValue) return usageError("--set needs NAME=VALUE");
      const std::string assignment = argv[++i];
      const auto equals = assignment.find('=');
      if (equals == std::string::npos || equals == 0)
        return usageError("--set '" + assignment + "': expected NAME=VALUE");
      sets.emplace_back(assignment.substr(0, equals), assignment.substr(equals + 1));
    } else if (arg == "--out") {
      if (!hasValue || argv[i + 1][0] == '\0') return usageError("--out needs a file name");
      outPath = argv[++i];
    } else if (arg == "--module") {
      if (!hasValue) return usageError("--module needs a path");
      modulePath = argv[++i];
    } else {
      return usageError("unknown argument '" + arg + "' (usage: panel [--set NAME=VALUE ...] [--out FILE.png])");
    }
  }

  SandboxHost host;
  std::string error;
  auto plugin = LoadedPlugin::load(modulePath, host, error);
  if (!plugin) {
    return reportFailure(Failure::environment(error));
  }
  // Values go in after onLoad has registered the variables, as a player's console would set them.
  for (const auto& [name, value] : sets) {
    if (const auto done = host.cvars().setFromText(name, value); !done)
      return usageError("--set " + name + "=" + value + ": " + done.error());
  }
  // A file that cannot be written is nearly always a bad --out path.
  if (const auto written = renderSettingsPagePng(*plugin, outPath); !written) return usageError(written.error());
  std::printf("panel: wrote %s\n", outPath.c_str());
  return kExitDone;
}

}  // namespace sandbox
