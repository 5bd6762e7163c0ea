// spindrel-sandbox trace: load the module, run a scenario, print every host call as JSON Lines.
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "exit_status.h"
#include "input_file.h"
#include "module_file.h"
#include "module_loader.h"
#include "printable_text.h"
#include "recorder.h"
#include "scenario.h"
#include "scenario_runner.h"

namespace sandbox {
namespace {

// Printed for --help or -h on standard output with exit code 0. Argument errors go through
// usageError instead.
constexpr const char* kUsage =
    "usage: spindrel-sandbox trace SCENARIO.json [--module PATH]\n"
    "  Loads the module as the host does, runs the scenario (\"-\": standard input) and prints every\n"
    "  host call the plugin makes as JSON Lines on standard output.\n"
    "  --module PATH  the module to load (a bare name is a file in the current folder)\n"
    "exit codes: 0 done, 1 environment (output, module loader), 2 bad input or arguments, 130/143 interrupted\n";

// Every argument error is reported as bad input, so it exits with code 2, and the message is
// prefixed with the command name.
int usageError(const std::string& message) {
  return reportFailure(Failure::badInput("spindrel-sandbox trace: " + message));
}

}  // namespace

int runTraceCommand(int argc, char** argv) {
  std::string scenarioPath;
  bool haveScenario = false;
  std::string modulePath = defaultModulePath();
  // Every argv entry, index 0 included, is parsed as an argument.
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return kExitDone;
    } else if (arg == "--module") {
      // Rejects "--module" given last or followed by an empty string, before argv[i + 1] would be
      // read past the end or used as an empty path.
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

  const auto scenario = loadScenarioFile(scenarioPath);
  if (!scenario) return reportFailure(scenario.failure());

  // Each record is written as it is made and then dropped: memory stays flat however long the run.
  CheckedOutput out(stdout, "standard output");
  SandboxHost host;
  host.game().canvasSize = scenario->canvas;
  // The sink writes each record as one JSON line as soon as the recorder makes it, so loading and
  // unloading are traced as well as the scenario.
  host.recorder().setSink([&out](const TraceJson& call) {
    out.write(call.dump());
    out.write("\n");
  });
  auto plugin = LoadedPlugin::load(modulePath, host);
  if (!plugin) {
    // When output has already failed, that environment failure is reported in place of the
    // loader's.
    if (auto problem = out.finish(); !problem) return reportFailure(problem.failure());
    return reportFailure(plugin.failure());
  }
  host.recorder().clear();
  const auto problem = runScenario(host, *scenario, shownPath(scenarioPath), [&](int) { host.recorder().clear(); });
  plugin->reset();  // onUnload, deleteMe, module teardown: all traced
  // Output is finished after the plugin is reset, so its teardown records are flushed too. An
  // output failure takes precedence over a scenario problem, which is reported as bad input (code
  // 2).
  if (auto failed = out.finish(); !failed) return reportFailure(failed.failure());
  if (problem) return reportFailure(Failure::badInput(*problem));
  return kExitDone;
}

}  // namespace sandbox
