// spindrel-sandbox live: fly the car yourself in a window with the real module drawing its guides.
#include <cstdio>

#include "sandbox/cli/command_options.h"
#include "sandbox/cli/commands.h"
#include "sandbox/live/live_session.h"

namespace sandbox {

int runLiveCommand(int argc, char** argv) {
  const auto options = parseLiveOptions(argc, argv);
  if (!options) return reportFailure(options.failure());
  if (options->help) return printUsage(Command::Live);
  if (auto done = runLive(*options, stdout); !done) return reportFailure(done.failure());
  return kExitDone;
}

}  // namespace sandbox
