// A plugin host process the command started, owned: however the command leaves it, the child and
// the helpers in its process group are ended and the child is reaped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "sandbox/core/result.h"
#include "sandbox/process/message_channel.h"

namespace sandbox {

class HostChild {
 public:
  // Starts `program` with the other end of a new socket as its descriptor 3, in a process group of
  // its own with default signal handling; `channel` becomes the command's end. Environment failures
  // name the program.
  static Result<HostChild> spawn(const std::string& program, MessageChannel& channel);

  HostChild() = default;
  HostChild(HostChild&& other) noexcept { *this = std::move(other); }
  HostChild& operator=(HostChild&& other) noexcept;
  ~HostChild() { reap(std::chrono::milliseconds(0)); }

  // Readable once the child has exited; -1 on a kernel without pidfds (the socket's end then tells).
  int exitedFd() const { return pidfd_; }
  // Waits up to `wait` for the child to exit on its own, then kills it; ends its process group and
  // reaps it. The wait status, the same on every later call.
  int reap(std::chrono::milliseconds wait);

 private:
  bool exitsWithin(std::chrono::milliseconds wait) const;

  pid_t pid_ = -1;
  int pidfd_ = -1;
  std::optional<int> status_;
};

// Ends every plugin host process this process has started and not yet reaped, with its group.
// Async-signal-safe: a command's signal handler calls it so that a stop never waits on plugin code.
void endPluginHostsNow();

}  // namespace sandbox
