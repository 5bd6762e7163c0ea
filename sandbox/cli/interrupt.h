// SIGINT and SIGTERM as a request to stop: the handler only notes the signal, and the command
// stops at its next safe point, removes its temporary files and exits 128 + the signal's number.
#pragma once

namespace sandbox {

// Installs the handlers (and ignores SIGXFSZ, so that a file-size limit shows up as a write error
// naming the output instead of killing the process).
void installInterruptHandlers();

// The signal that asked to stop (SIGINT or SIGTERM), or 0.
int interruptSignal();

}  // namespace sandbox
