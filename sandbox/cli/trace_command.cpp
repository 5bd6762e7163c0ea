// spindrel-sandbox trace: load the module, run a scenario (frames or a flight), print every host call
// as JSON Lines.
#include <cstdio>
#include <string>

#include "sandbox/cli/command_files.h"
#include "sandbox/cli/command_options.h"
#include "sandbox/cli/commands.h"
#include "sandbox/cli/interrupt.h"
#include "sandbox/core/module_loader.h"
#include "sandbox/process/plugin_process.h"
#include "sandbox/scenario/scenario_runner.h"
#include "sandbox/scenario/trace_json.h"
#include "sandbox/world/flown_scenario.h"

namespace sandbox {

int runTraceCommand(int argc, char** argv) {
  const auto options = parseTraceOptions(argc, argv);
  if (const auto ended = openCommand(Command::Trace, options, "the calls traced so far are on standard output"))
    return *ended;
  const std::string& scenarioPath = options->scenarioPath;
  const std::string modulePath = options->modulePath.empty() ? defaultModulePath() : options->modulePath;

  // A flight is flown at the preview's default rate, 30 frames a second.
  const auto loaded = loadFlownScenario(scenarioPath, 30);
  if (!loaded) return reportFailure(loaded.failure());

  // Each record is written as it is made and then dropped: memory stays flat however long the run.
  const Scenario* scenario = &loaded->scenario;
  CheckedOutput out(stdout, "standard output");
  const auto hookTimeout = hookTimeoutSetting();
  if (!hookTimeout) return reportFailure(hookTimeout.failure());
  PluginProcessOptions processOptions;
  processOptions.hookTimeout = *hookTimeout;
  processOptions.stopRequested = interruptSignal;
  // The calls a frame made before it crashed or hung are printed too.
  processOptions.journalCalls = true;
  processOptions.recordSink = [&out](const CallRecord& record) {
    out.write(traceLine(record));
    out.write("\n");
  };
  auto plugin = PluginProcess::start(modulePath, processOptions);
  if (!plugin) {
    if (auto written = out.finish(); !written) return reportFailure(written.failure());
    if (const int signal = interruptSignal(); signal != 0) return reportFailure(interruptedFailure(signal));
    return reportFailure(plugin.failure());
  }
  PluginProcess& game = **plugin;
  // A signal or a failed write ends the run after the frame in progress.
  const auto ran =
      runScenario(game, *scenario, loaded->source, [&](int) { return interruptSignal() == 0 && !out.failed(); });
  // onUnload, deleteMe, module teardown: all traced (a child that has died has nothing to unload)
  const auto unloaded = game.unload();
  if (auto written = out.finish(); !written) return reportFailure(written.failure());
  if (const int signal = interruptSignal(); signal != 0) return reportFailure(interruptedFailure(signal));
  if (!ran) return reportFailure(ran.failure());
  if (!unloaded) return reportFailure(unloaded.failure());
  return kExitDone;
}

}  // namespace sandbox
