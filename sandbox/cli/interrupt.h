// How every command stops: SIGINT, SIGTERM, SIGHUP and a closed pipe (SIGPIPE on standard output or
// error, or EPIPE on a write to them) end it with exit code 128 + the signal and one line on stderr.
// The handlers only note the first signal and end the plugin's process; the command stops at its next
// check and cleans up on its normal path. One that has not checked within kStopGraceMilliseconds (but
// never while moving its outputs into place), or that gets a second SIGINT or SIGTERM, is ended at once
// by the handler, leaving its temporary files to the next run; a repeated SIGHUP or SIGPIPE changes
// nothing.
#pragma once

#include <string>

#include "sandbox/core/result.h"

namespace sandbox {

inline constexpr int kStopGraceMilliseconds = 250;

// Installs the handlers (once a process). The stop line, "spindrel-sandbox <command>: stopped by
// SIGTERM; <leftAs>" ("... after its outputs were written" once one is in place), goes to standard
// error as it is now, even if standard error is sent elsewhere later.
void installInterruptHandlers(const std::string& command, const std::string& leftAs);

// Run by the handler at the first signal; async-signal-safe (such as ending a child). Null: none.
void onFirstSignal(void (*action)());

// The signal that asked to stop, or 0. Non-zero: the command is stopping on its own; no grace runs.
int interruptSignal();

// A write to standard output or error failed with EPIPE: the command stops as for SIGPIPE.
void noteClosedPipe();

// The command's stop line for `signal`, as an Interrupted failure.
Failure interruptedFailure(int signal);

// The command is reporting its result: no grace runs. `printsStopLine`: the result is the stop line,
// and if the handler has printed it already, this waits for the handler to end the process.
void commandFinishing(bool printsStopLine);

}  // namespace sandbox
