#include "sandbox/process/host_child.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "sandbox/core/shown_text.h"

extern char** environ;

namespace sandbox {
namespace {

using Clock = std::chrono::steady_clock;

// Children started and not yet reaped, for endPluginHostsNow: a slot holds a pid or 0. More children
// than slots still die with the command (PR_SET_PDEATHSIG).
std::array<std::atomic<pid_t>, 32> liveHosts{};
static_assert(std::atomic<pid_t>::is_always_lock_free, "read from a signal handler");

void exchangeSlot(pid_t from, pid_t to) {
  for (auto& slot : liveHosts)
    if (pid_t expected = from; slot.compare_exchange_strong(expected, to)) return;
}

// posix_spawn rather than fork: the command's address space is not copied. 0 or the error.
int spawnWithChannel(const std::string& program, int channel, pid_t& pid) {
  const std::string parent = std::to_string(::getpid());
  const char* argv[] = {program.c_str(), "--channel", "3", "--parent", parent.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, channel, 3);
  ::posix_spawnattr_init(&attributes);
  // A group of its own, so that a terminal's Ctrl-C reaches only the command; no signal
  // disposition of the command's comes along.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD}) sigaddset(&defaults, signal);
  ::posix_spawnattr_setpgroup(&attributes, 0);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setsigdefault(&attributes, &defaults);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const int spawned =
      ::posix_spawn(&pid, program.c_str(), &actions, &attributes, const_cast<char* const*>(argv), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  return spawned;
}

}  // namespace

void endPluginHostsNow() {
  for (auto& slot : liveHosts)
    if (const pid_t held = slot.load(); held > 0) {
      ::kill(-held, SIGKILL);  // its group: helpers the plugin started
      ::kill(held, SIGKILL);   // and the child, should it have left that group
    }
}

Result<HostChild> HostChild::spawn(const std::string& program, MessageChannel& channel) {
  const auto failed = [&](int error) {
    return Failure::environment(
        fmt::format("cannot start the plugin host process '{}': {}", printableText(program), std::strerror(error)));
  };
  if (::access(program.c_str(), X_OK) != 0) return failed(errno);
  int ends[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return failed(errno);
  if (ends[1] == 3) {  // dup2 onto itself would leave close-on-exec set
    const int moved = ::fcntl(3, F_DUPFD_CLOEXEC, 10);
    ::close(3);
    ends[1] = moved;
  }
  HostChild child;
  const int spawned = spawnWithChannel(program, ends[1], child.pid_);
  ::close(ends[1]);
  if (spawned != 0) {
    ::close(ends[0]);
    child.pid_ = -1;
    return failed(spawned);
  }
  exchangeSlot(0, child.pid_);
  child.pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, child.pid_, 0));
  if (child.pidfd_ >= 0) ::fcntl(child.pidfd_, F_SETFD, FD_CLOEXEC);
  channel = MessageChannel(ends[0]);
  return child;
}

HostChild& HostChild::operator=(HostChild&& other) noexcept {
  if (this != &other) {
    reap(std::chrono::milliseconds(0));
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::exchange(other.pidfd_, -1);
    status_ = std::exchange(other.status_, std::nullopt);
  }
  return *this;
}

bool HostChild::exitsWithin(std::chrono::milliseconds wait) const {
  const auto deadline = Clock::now() + wait;
  for (;;) {
    if (pidfd_ >= 0) {
      pollfd p{pidfd_, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (::poll(&p, 1, static_cast<int>(std::max<long long>(0, left))) > 0) return true;
    } else {
      // Seen without reaping, so that endPluginHostsNow never signals a recycled pid.
      siginfo_t info{};
      if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (Clock::now() >= deadline) return false;
  }
}

int HostChild::reap(std::chrono::milliseconds wait) {
  if (status_ || pid_ <= 0) return status_.value_or(0);
  if (!exitsWithin(wait)) ::kill(pid_, SIGKILL);
  // Unreaped, the child still holds its group's id: no other group can be hit.
  ::kill(-pid_, SIGKILL);
  exchangeSlot(pid_, 0);
  int status = 0;
  while (::waitpid(pid_, &status, 0) == -1 && errno == EINTR) {
  }
  if (pidfd_ >= 0) ::close(pidfd_);
  pidfd_ = -1;
  status_ = status;
  return status;
}

}  // namespace sandbox
