// spindrel-sandbox live: fly the car yourself in a window with the real module drawing its guides.
#include <cstdio>

#include "sandbox/cli/commands.h"
#include "sandbox/cli/interrupt.h"
#include "sandbox/live/live_options.h"
#include "sandbox/live/live_session.h"

namespace sandbox {

int runLiveCommand(int argc, char** argv) {
  const auto options = parseLiveOptions(argc, argv);
  if (!options) return reportFailure(options.failure());
  installInterruptHandlers();
  LiveHooks hooks;
  hooks.messages = stderr;
  hooks.interruptSignal = interruptSignal;
  if (auto done = runLive(*options, stdout, hooks); !done) return reportFailure(done.failure());
  return kExitDone;
}

}  // namespace sandbox
