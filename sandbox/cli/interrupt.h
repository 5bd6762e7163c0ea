// How every command stops: SIGINT, SIGTERM, SIGHUP and a closed pipe (SIGPIPE on standard output or
// error, or EPIPE on a write to them) all ask the command to stop, and it exits 128 + the signal's
// number (141 for a closed pipe) with one line on stderr, its temporary files removed.
//
// The first signal is only noted, and runs the action the command registered (onFirstSignal, such as
// ending the plugin's process); the command stops at its next check (between frames, before
// publishing), cleans up as on any failure and reports the stop itself. The live window writes its
// outputs first. A command that has not checked within kStopGraceMilliseconds (blocked in a read, a
// long parse) is ended from the signal handler: temporary files removed (OutputFolder::endAtOnce),
// the stop line, _exit. A second SIGINT or SIGTERM ends it that way at once, even while it is blocked
// in the file system; a repeated SIGHUP or SIGPIPE is the same hang-up again and changes nothing.
// Neither ever cuts a publish short: the grace waits for it, and a second signal during one says so.
#pragma once

#include <string>

#include "sandbox/core/result.h"

namespace sandbox {

// How long the command has to reach a check after the first signal before it is ended at once.
inline constexpr int kStopGraceMilliseconds = 250;

// Installs the handlers for SIGINT, SIGTERM, SIGHUP and SIGPIPE (once a process). The stop line
// reads "spindrel-sandbox <command>: stopped by SIGTERM; <leftAs>", or "... after its outputs were
// written" once any output has been published. The line goes to standard error as it is now, even if
// standard error is sent elsewhere later (the live window quiets it while SDL starts).
void installInterruptHandlers(const std::string& command, const std::string& leftAs);

// An action the handler runs at the first signal, before anything else; it must be
// async-signal-safe (for example, SIGKILL to a child process). Null: none.
void onFirstSignal(void (*action)());

// The signal that asked to stop, or 0. A non-zero answer tells the handler that the command is
// stopping on its own: the grace no longer runs.
int interruptSignal();

// A write to standard output or error failed with EPIPE: the command stops as for SIGPIPE.
void noteClosedPipe();

// The command's stop line for `signal`, as an Interrupted failure: whether any output has been
// published decides what it says the command leaves behind.
Failure interruptedFailure(int signal);

// The command has reached its end (a result is being reported): the grace no longer runs.
// `printsStopLine`: the line about to be printed is the stop line; if the handler has already
// printed it and is ending the process, this waits for that end.
void commandFinishing(bool printsStopLine);

}  // namespace sandbox
