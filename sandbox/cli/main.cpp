// spindrel-sandbox: the stand-in host's command line.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "sandbox/cli/commands.h"
#include "sandbox/host/console_text.h"

namespace {

struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* usage;
};

constexpr Command kCommands[] = {
    {"render", sandbox::runRenderCommand,
     "render [SCENARIO.json] [--out DIR] [--set NAME=VALUE ...] [--config FILE] [--fps N] [--size WxH] [--module "
     "PATH]\n"
     "      render the overlay over a simple scene to PNG frames and an overview sheet"},
    {"trace", sandbox::runTraceCommand,
     "trace SCENARIO.json [--module PATH]\n      print every host call the plugin makes as JSON Lines"},
    {"panel", sandbox::runPanelCommand,
     "panel [--set NAME=VALUE ...] [--out FILE.png] [--module PATH]\n      render the plugin's settings page to a PNG"},
#ifdef SPINDREL_LIVE_WINDOW
    {"live", sandbox::runLiveCommand,
     "live [SCENARIO.json] [--config FILE] [--set NAME=VALUE ...] [--size WxH] [--module PATH]\n"
     "     [--input FILE] [--frames N] [--screenshot FILE] [--stats] [--save FILE] [--build-status FILE]\n"
     "      fly the car in a window with keyboard or gamepad; F2 opens the plugin's settings page;\n"
     "      a rebuilt module is reloaded once its file has settled (F5 reloads at once)"},
#endif
};

void printUsage(std::FILE* out) {
  std::fprintf(out, "usage: spindrel-sandbox <command> [arguments]\ncommands:\n");
  for (const Command& c : kCommands) std::fprintf(out, "  %s\n", c.usage);
  std::fprintf(out,
               "'spindrel-sandbox <command> --help' describes a command.\n"
               "exit codes: 0 done, 1 environment (write, space, permission), 2 bad input or arguments,\n"
               "            130/143 interrupted (SIGINT/SIGTERM)\n");
}

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit shows up as a write error that names the output, not as a silent kill.
  std::signal(SIGXFSZ, SIG_IGN);
  if (argc < 2) {
    printUsage(stderr);
    return sandbox::kExitBadInput;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    printUsage(stdout);
    return sandbox::kExitDone;
  }
  for (const Command& c : kCommands)
    if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 2, argv + 2);
  std::fprintf(stderr, "spindrel-sandbox: unknown command '%s'\n", sandbox::printableText(argv[1]).c_str());
  printUsage(stderr);
  return sandbox::kExitBadInput;
}
