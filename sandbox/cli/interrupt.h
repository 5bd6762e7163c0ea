// SIGINT and SIGTERM as a request to stop. The handler only notes the signal, and the command stops
// at its next check (between frames, before publishing), removes its temporary files and exits
// 128 + the signal's number. Code that does not come back to a check in time, such as a plugin hook
// that never returns or a long parse, is left behind: a watcher thread then removes the temporary
// files itself (OutputFolder::abandonUnpublished), prints the command's stop line and ends the
// process with the same exit code.
#pragma once

#include <string>

#include "sandbox/host/result.h"

namespace sandbox {

// How long the command has to stop on its own after a signal before the watcher ends it. A second
// signal ends it at once.
inline constexpr int kStopGraceMilliseconds = 250;
// Once the outputs are in place, how long the command has to finish (report, unload) before the
// watcher ends it anyway.
inline constexpr int kFinishGraceMilliseconds = 2000;

// Installs the handlers for SIGINT and SIGTERM and starts the watcher. The stop line reads
// "spindrel-sandbox <command>: stopped by SIGTERM; <leftAs>".
void installInterruptHandlers(const std::string& command, const std::string& leftAs);

// The signal that asked to stop (SIGINT or SIGTERM), or 0.
int interruptSignal();

// The command's stop line for `signal`, as an Interrupted failure.
Failure interruptedFailure(int signal);

// The command has reached its end (a result is being reported): the watcher then gives it
// kFinishGraceMilliseconds rather than kStopGraceMilliseconds. `printsStopLine`: the line about to
// be printed is the stop line, which the watcher must then not print again.
void commandFinishing(bool printsStopLine);
// The command's outputs are in place and only its report is left; a stop from here on says so.
void outputsWritten();

}  // namespace sandbox
