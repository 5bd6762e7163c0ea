// spindrel-sandbox trace: load the module, run a scenario (frames or a flight), print every host call
// as JSON Lines.
#include <cstdio>
#include <string>

#include "sandbox/cli/checked_output.h"
#include "sandbox/cli/commands.h"
#include "sandbox/cli/interrupt.h"
#include "sandbox/host/console_text.h"
#include "sandbox/host/input_file.h"
#include "sandbox/host/module_file.h"
#include "sandbox/host/module_loader.h"
#include "sandbox/render/render_scenario.h"
#include "sandbox/scenario/scenario_runner.h"
#include "sandbox/scenario/trace_json.h"

namespace sandbox {
namespace {

constexpr const char* kUsage =
    "usage: spindrel-sandbox trace SCENARIO.json [--module PATH]\n"
    "  Loads the module as the host does, runs the scenario (frames or a flight at 30 fps; \"-\": standard\n"
    "  input) and prints every host call the plugin makes as JSON Lines on standard output.\n"
    "  --module PATH  the module to load (a bare name is a file in the current folder)\n"
    "exit codes: 0 done, 1 environment (output, module loader), 2 bad input or arguments, 130/143 interrupted\n";

int usageError(const std::string& message) {
  return reportFailure(Failure::badInput("spindrel-sandbox trace: " + message));
}

}  // namespace

int runTraceCommand(int argc, char** argv) {
  std::string scenarioPath;
  bool haveScenario = false;
  std::string modulePath = defaultModulePath();
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return kExitDone;
    } else if (arg == "--module") {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') return usageError("--module needs a path");
      modulePath = modulePathArgument(argv[++i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return usageError("unknown option '" + printableText(arg) + "'");
    } else if (!haveScenario) {
      scenarioPath = arg;
      haveScenario = true;
    } else {
      return usageError("more than one scenario given ('" + printableText(arg) + "')");
    }
  }
  if (!haveScenario) return usageError("no scenario given (usage: trace SCENARIO.json [--module PATH])");
  installInterruptHandlers("trace", "the calls traced so far are on standard output");

  // A flight is flown at the preview's default rate, 30 frames a second.
  const auto loaded = loadRenderScenario(scenarioPath, 30);
  if (!loaded) return reportFailure(loaded.failure());

  // Each record is written as it is made and then dropped: memory stays flat however long the run.
  const Scenario* scenario = &loaded->scenario;
  CheckedOutput out(stdout, "standard output");
  SandboxHost host;
  host.game().canvasSize = scenario->canvas;
  host.recorder().setSink([&out](const CallRecord& record) {
    out.write(traceLine(record));
    out.write("\n");
  });
  auto plugin = LoadedPlugin::load(modulePath, host);
  if (!plugin) {
    if (auto written = out.finish(); !written) return reportFailure(written.failure());
    return reportFailure(plugin.failure());
  }
  host.recorder().clear();
  // A signal or a failed write ends the run after the frame in progress.
  const auto ran = runScenario(host, *scenario, loaded->source, [&](int) {
    host.recorder().clear();
    return interruptSignal() == 0 && !out.failed();
  });
  const auto unloaded = (*plugin)->unload();  // onUnload, deleteMe, module teardown: all traced
  if (auto written = out.finish(); !written) return reportFailure(written.failure());
  if (!ran) return reportFailure(ran.failure());
  if (const int signal = interruptSignal(); signal != 0) return reportFailure(interruptedFailure(signal));
  if (!unloaded) return reportFailure(unloaded.failure());
  return kExitDone;
}

}  // namespace sandbox
