// SIGINT and SIGTERM as a request to stop: the handler only notes the signal, and the command
// stops at its next safe point, removes its temporary files and exits 128 + the signal's number.
#pragma once

namespace sandbox {

// Installs the handlers for SIGINT and SIGTERM.
void installInterruptHandlers();

// The signal that asked to stop (SIGINT or SIGTERM), or 0.
int interruptSignal();

}  // namespace sandbox
