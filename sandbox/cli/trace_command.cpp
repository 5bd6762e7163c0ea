// spindrel-sandbox trace: load the module, run a scenario (frames or a flight), print every host call
// as JSON Lines.
#include <cstdio>
#include <string>

#include "commands.h"
#include "module_loader.h"
#include "render_scenario.h"
#include "scenario_runner.h"
#include "trace_json.h"

namespace sandbox {

int runTraceCommand(int argc, char** argv) {
  std::string scenarioPath;
  std::string modulePath = defaultModulePath();
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--module") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "spindrel-sandbox trace: --module needs a path\n");
        return kExitBadInput;
      }
      modulePath = argv[++i];
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "spindrel-sandbox trace: unknown option '%s'\n", arg.c_str());
      return kExitBadInput;
    } else if (scenarioPath.empty()) {
      scenarioPath = arg;
    } else {
      std::fprintf(stderr, "spindrel-sandbox trace: more than one scenario given ('%s')\n", arg.c_str());
      return kExitBadInput;
    }
  }
  if (scenarioPath.empty()) {
    std::fprintf(stderr, "usage: spindrel-sandbox trace SCENARIO.json [--module PATH]\n");
    return kExitBadInput;
  }

  // A flight is flown at the preview's default rate, 30 frames a second.
  const auto loaded = loadRenderScenario(scenarioPath, 30);
  if (!loaded) return reportFailure(loaded.failure());

  const Scenario* scenario = &loaded->scenario;
  SandboxHost host;
  host.game().canvasSize = scenario->canvas;
  host.recorder().setSink([](const CallRecord& record) {
    const std::string line = traceLine(record);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
  });
  std::string error;
  auto plugin = LoadedPlugin::load(modulePath, host, error);
  if (!plugin) {
    std::fflush(stdout);
    return reportFailure(Failure::environment(error));
  }
  const auto ran = runScenario(host, *scenario, scenarioPath);
  plugin.reset();  // onUnload, deleteMe, module teardown: all traced
  std::fflush(stdout);
  if (!ran) return reportFailure(ran.failure());
  return kExitDone;
}

}  // namespace sandbox
