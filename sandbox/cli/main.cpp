// spindrel-sandbox: the stand-in host's command line.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "sandbox/cli/commands.h"
#include "sandbox/core/shown_text.h"
#include "sandbox/process/plugin_process.h"

namespace {

struct CommandEntry {
  const char* name;
  int (*run)(int argc, char** argv);
};

#ifdef SPINDREL_LIVE_WINDOW
constexpr bool kHasLive = true;
#else
constexpr bool kHasLive = false;
#endif

constexpr CommandEntry kCommands[] = {
    {"render", sandbox::runRenderCommand},
    {"trace", sandbox::runTraceCommand},
    {"panel", sandbox::runPanelCommand},
#ifdef SPINDREL_LIVE_WINDOW
    {"live", sandbox::runLiveCommand},
#endif
};

void printUsage(std::FILE* out) { std::fputs(sandbox::overallUsage(kHasLive).c_str(), out); }

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit shows up as a write error that names the output, not as a silent kill.
  std::signal(SIGXFSZ, SIG_IGN);
  // A stop ends the plugin's process first: a hook that never returns cannot hold the command.
  sandbox::onFirstSignal(sandbox::endPluginHostsNow);
  if (argc < 2) {
    printUsage(stderr);
    return sandbox::kExitBadInput;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    printUsage(stdout);
    return sandbox::kExitDone;
  }
  for (const CommandEntry& c : kCommands)
    if (std::strcmp(argv[1], c.name) == 0) {
      const int code = c.run(argc - 2, argv + 2);
      // A stop that came once the command was done with its work still ends it as a stop.
      if (const int signal = sandbox::interruptSignal(); signal != 0 && code == sandbox::kExitDone)
        return sandbox::reportFailure(sandbox::interruptedFailure(signal));
      sandbox::commandFinishing(false);
      return code;
    }
  std::fprintf(stderr, "spindrel-sandbox: unknown command '%s'\n", sandbox::printableText(argv[1]).c_str());
  printUsage(stderr);
  return sandbox::kExitBadInput;
}
