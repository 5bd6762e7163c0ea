// The sub-commands of spindrel-sandbox, and the one place where a failure becomes an exit code.
//
// Exit codes: 0 done, 1 the environment failed (a module the system loader refuses, a write, space,
// permission), 2 bad input (arguments, scenario, config, console values, module files, output paths
// taken by something that is not a file), 130 and 143 stopped by SIGINT and SIGTERM.
#pragma once

#include <cstdio>

#include "sandbox/cli/interrupt.h"
#include "sandbox/host/result.h"

namespace sandbox {

int runTraceCommand(int argc, char** argv);
int runRenderCommand(int argc, char** argv);
int runPanelCommand(int argc, char** argv);
int runLiveCommand(int argc, char** argv);  // built with the live window only

inline constexpr int kExitDone = 0;
inline constexpr int kExitEnvironment = 1;
inline constexpr int kExitBadInput = 2;

inline int exitCodeFor(const Failure& failure) {
  switch (failure.kind) {
    case Failure::Kind::BadInput:
      return kExitBadInput;
    case Failure::Kind::Environment:
      return kExitEnvironment;
    case Failure::Kind::Interrupted:
      return 128 + failure.signal;
  }
  return kExitEnvironment;
}

// Prints the failure's one line on stderr and returns its exit code.
inline int reportFailure(const Failure& failure) {
  commandFinishing(failure.kind == Failure::Kind::Interrupted);
  std::fprintf(stderr, "%s\n", failure.message.c_str());
  return exitCodeFor(failure);
}

}  // namespace sandbox
