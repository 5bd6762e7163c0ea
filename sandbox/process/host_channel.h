// The socket to a plugin host process and the process itself: starting it, moving whole messages
// with a timeout that restarts on progress, and reaping it. Knows bytes, not messages' contents.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sandbox/core/result.h"
#include "sandbox/process/crash_capture.h"

namespace sandbox {

// How a transfer on the channel went.
enum class Transfer {
  Done,
  Ended,       // the child closed its end or has exited
  Hung,        // no progress for one timeout
  Stopped,     // a signal asked the command to stop (its number in the channel's `stopSignal`)
  Malformed,   // the length field is out of range (the reason in `malformed`)
  OverMemory,  // the child's resident memory passed `memoryLimit`
};

struct HostChannel {
  int fd = -1;
  pid_t pid = -1;
  int pidfd = -1;     // readable once the child has exited, whoever else holds a copy of its socket
  int reportFd = -1;  // the child's crash and hang reports (crash_capture.h)
  bool reaped = false;
  int status = 0;         // waitpid's, once reaped
  int stopSignal = 0;     // Transfer::Stopped: the signal that stopped it
  std::string malformed;  // Transfer::Malformed: why
  std::chrono::milliseconds timeout{2000};
  std::size_t memoryLimit = 0;         // bytes of resident memory at which the child is over; 0: none
  std::vector<std::string> wrapper;    // a command put in front of the program (a debugger), its words
  std::function<int()> stopRequested;  // asked when a wait is interrupted; non-zero: stop

  // Starts `program` with the other end of a new socket as its descriptor 3 and its crash report pipe
  // as 4, in a process group of its own with default signal handling (with a wrapper, in the
  // command's, so that a debugger can read the terminal); its standard output goes to standard
  // error. Environment failures name the program.
  Result<void> spawn(const std::string& program);
  // Writes all of `bytes`.
  Transfer sendAll(std::string_view bytes);
  // Reads one message: its length field, then `body`.
  Transfer receive(std::string& body);
  // Waits up to `wait` for the child to end on its own, then ends it; either way ends its process
  // group (helpers the plugin started) and reaps it.
  void reap(std::chrono::milliseconds wait);
  void close();
  // The last stack the child reported, once it has died of a fault.
  std::optional<CapturedStack> crashStack();
  // Asks a hanging child for its stack and waits up to `wait` for it (the signal may be blocked).
  std::optional<CapturedStack> hangStack(std::chrono::milliseconds wait);

 private:
  // Waits for `events` on the socket until `deadline`: 1 ready, 0 timed out, -1 stopped by a signal,
  // 2 the child has exited, 3 its memory passed the limit.
  int waitFor(short events, std::chrono::steady_clock::time_point deadline);
  std::string report_;  // what the child wrote on reportFd so far
};

}  // namespace sandbox
