// spindrel-sandbox live: fly the car yourself in a window with the real module drawing its guides.
#include <cstdio>

#include "sandbox/cli/command_files.h"
#include "sandbox/cli/command_options.h"
#include "sandbox/cli/commands.h"
#include "sandbox/cli/interrupt.h"
#include "sandbox/live/live_options.h"
#include "sandbox/live/live_outputs.h"
#include "sandbox/live/live_session.h"

namespace sandbox {

int runLiveCommand(int argc, char** argv) {
  const auto options = parseLiveOptions(argc, argv);
  if (const auto ended = openCommand(Command::Live, options, "the outputs were not written")) return *ended;
  const auto hookTimeout = hookTimeoutSetting();
  if (!hookTimeout) return reportFailure(hookTimeout.failure());
  if (auto writable = checkSaveWritable(options->savePath); !writable) return reportFailure(writable.failure());
  LiveHooks hooks;
  hooks.hookTimeout = *hookTimeout;
  hooks.messages = stderr;
  // A signal ends the window as Esc does, outputs included: once the session has seen it, the
  // handler leaves the stop to it.
  hooks.interruptSignal = interruptSignal;
  hooks.out = stdout;
  hooks.stopped = interruptedFailure;
  if (auto done = runLive(*options, hooks); !done) return reportFailure(done.failure());
  return kExitDone;
}

}  // namespace sandbox
