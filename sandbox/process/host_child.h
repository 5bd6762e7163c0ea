// A plugin host process the command started, owned: however the command leaves it, the child and
// the helpers in its process group are ended and the child is reaped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sandbox/core/result.h"
#include "sandbox/process/crash_capture.h"
#include "sandbox/process/message_channel.h"

namespace sandbox {

class HostChild {
 public:
  // Starts `program` with the other end of a new socket as its descriptor 3 and a crash report pipe
  // (crash_capture.h) as 4, in a process group of its own with default signal handling; `channel`
  // becomes the command's end. With a `wrapper` (a debugger's words) in front, the child stays in the
  // command's group, so that the debugger can read the terminal. The child's standard output goes to
  // standard error. Environment failures name the program.
  // `journalFd` (not -1): a call journal (call_journal.h), the child's descriptor 5.
  static Result<HostChild> spawn(const std::string& program, MessageChannel& channel,
                                 const std::vector<std::string>& wrapper = {}, int journalFd = -1);

  HostChild() = default;
  HostChild(HostChild&& other) noexcept { *this = std::move(other); }
  HostChild& operator=(HostChild&& other) noexcept;
  ~HostChild();

  // Readable once the child has exited; -1 on a kernel without pidfds (the socket's end then tells).
  int exitedFd() const { return pidfd_; }
  pid_t pid() const { return pid_; }
  // Waits up to `wait` for the child to exit on its own, then kills it; ends its process group and
  // reaps it. The wait status, the same on every later call.
  int reap(std::chrono::milliseconds wait);
  // The child's resident memory in bytes; 0 once it cannot be read.
  std::size_t residentBytes() const;
  // The last stack the child reported, once it has died of a fault.
  std::optional<CapturedStack> crashStack();
  // Asks a hanging child for its stack and waits up to `wait` for it (the signal may be blocked).
  std::optional<CapturedStack> hangStack(std::chrono::milliseconds wait);

 private:
  bool exitsWithin(std::chrono::milliseconds wait) const;

  pid_t pid_ = -1;
  int pidfd_ = -1;
  std::optional<int> status_;
  int reportFd_ = -1;   // the read end of the crash report pipe
  std::string report_;  // what came through it so far
};

// Ends every plugin host process this process has started and not yet reaped, with its group.
// Async-signal-safe: a command's signal handler calls it so that a stop never waits on plugin code.
void endPluginHostsNow();

}  // namespace sandbox
