#include "sandbox/process/host_channel.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "sandbox/core/shown_text.h"
#include "sandbox/process/plugin_messages.h"
#include "sandbox/process/plugin_process.h"

extern char** environ;

namespace sandbox {
namespace {

using Clock = std::chrono::steady_clock;

// Children alive and not yet reaped, for endPluginHostsNow: a slot holds a pid or 0.
constexpr std::size_t kHostSlots = 32;
std::array<std::atomic<pid_t>, kHostSlots> liveHosts{};
static_assert(std::atomic<pid_t>::is_always_lock_free, "read from a signal handler");

void addLiveHost(pid_t pid) {
  for (auto& slot : liveHosts) {
    pid_t empty = 0;
    if (slot.compare_exchange_strong(empty, pid)) return;
  }
  // More children than slots: the extra ones still die with the command (PR_SET_PDEATHSIG).
}

void removeLiveHost(pid_t pid) {
  for (auto& slot : liveHosts) {
    pid_t mine = pid;
    if (slot.compare_exchange_strong(mine, 0)) return;
  }
}

// posix_spawn rather than fork: the command's address space is not copied, which is most of the
// start-up time of a child of a large process. 0 or the error.
int spawnWithChannel(const std::vector<std::string>& wrapper, const std::string& program, int channel, int report,
                     pid_t& pid) {
  const std::string parent = std::to_string(::getpid());
  std::vector<const char*> argv;
  for (const std::string& word : wrapper) argv.push_back(word.c_str());
  // Under a wrapper the child's parent is the wrapper: it checks for none.
  for (const char* arg :
       {program.c_str(), "--channel", "3", "--parent", wrapper.empty() ? parent.c_str() : "0", "--crash-report", "4"})
    argv.push_back(arg);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, channel, 3);
  ::posix_spawn_file_actions_adddup2(&actions, report, 4);
  // Whatever the child or its wrapper prints never reaches the command's output (a trace).
  ::posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  ::posix_spawnattr_init(&attributes);
  // A process group of its own: a terminal's Ctrl-C reaches the command, which ends the child. The
  // command's signal dispositions stay behind.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD}) sigaddset(&defaults, signal);
  ::posix_spawnattr_setpgroup(&attributes, 0);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setsigdefault(&attributes, &defaults);
  // An interactive debugger stays in the terminal's foreground group: in a group of its own it would
  // be stopped at its first read of the terminal.
  ::posix_spawnattr_setflags(&attributes, static_cast<short>((wrapper.empty() ? POSIX_SPAWN_SETPGROUP : 0) |
                                                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
  const int spawned =
      ::posix_spawnp(&pid, argv[0], &actions, &attributes, const_cast<char* const*>(argv.data()), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  return spawned;
}

// The resident memory of process `pid`, in bytes; 0 when it cannot be read.
std::size_t residentBytes(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/statm";
  const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return 0;
  char text[128] = {};
  const ssize_t n = ::read(file, text, sizeof text - 1);
  ::close(file);
  unsigned long long size = 0;
  unsigned long long resident = 0;
  if (n <= 0 || std::sscanf(text, "%llu %llu", &size, &resident) != 2) return 0;
  return static_cast<std::size_t>(resident) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace

void endPluginHostsNow() {
  for (auto& slot : liveHosts)
    if (const pid_t held = slot.load(); held > 0) {
      ::kill(-held, SIGKILL);  // its group: helpers the plugin started
      ::kill(held, SIGKILL);   // and the child, should it have left that group
    }
}

Result<void> HostChannel::spawn(const std::string& program) {
  if (::access(program.c_str(), X_OK) != 0)
    return Failure::environment(
        fmt::format("cannot start the plugin host process '{}': {}", printableText(program), std::strerror(errno)));
  int ends[2] = {-1, -1};
  int reports[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0 || ::pipe2(reports, O_CLOEXEC) != 0)
    return Failure::environment(fmt::format("cannot start the plugin host process: {}", std::strerror(errno)));
  // Above the child's 3 and 4: dup2 onto itself would leave close-on-exec set, and one onto the
  // other would replace it.
  for (int* end : {&ends[1], &reports[1]})
    if (*end <= 4) {
      const int moved = ::fcntl(*end, F_DUPFD_CLOEXEC, 10);
      ::close(*end);
      *end = moved;
    }
  const int spawned = spawnWithChannel(wrapper, program, ends[1], reports[1], pid);
  ::close(ends[1]);
  ::close(reports[1]);
  reportFd = reports[0];
  ::fcntl(reportFd, F_SETFL, ::fcntl(reportFd, F_GETFL) | O_NONBLOCK);
  if (spawned != 0) {
    ::close(ends[0]);
    return Failure::environment(
        fmt::format("cannot start the plugin host process '{}': {}", printableText(program), std::strerror(spawned)));
  }
  addLiveHost(pid);
  pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));  // -1 on an old kernel: the stream's end alone tells
  fd = ends[0];
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  return {};
}

int HostChannel::waitFor(short events, Clock::time_point deadline) {
  // With a limit, the child's memory is looked at this often while it runs.
  constexpr long long kMemoryLook = 100;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const long long slice = memoryLimit > 0 ? std::min<long long>(left, kMemoryLook) : left;
    pollfd p[2] = {{fd, events, 0}, {pidfd, POLLIN, 0}};
    const int ready = ::poll(p, pidfd >= 0 ? 2 : 1, static_cast<int>(std::max<long long>(0, slice)));
    // What the child wrote before it died is read first.
    if (ready > 0) return p[0].revents != 0 ? 1 : 2;
    if (memoryLimit > 0 && residentBytes(pid) > memoryLimit) return 3;
    if (ready == 0 && slice < left) continue;
    if (ready == 0) return 0;
    if (errno != EINTR) return 1;  // the read or write that follows says what is wrong
    if (stopRequested)
      if ((stopSignal = stopRequested()) != 0) return -1;
  }
}

Transfer HostChannel::sendAll(std::string_view bytes) {
  std::size_t sent = 0;
  auto deadline = Clock::now() + timeout;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      deadline = Clock::now() + timeout;
      continue;
    }
    if (n == -1 && errno == EINTR) continue;
    if (n == -1 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const int ready = waitFor(POLLOUT, deadline);
      if (ready == 0) return Transfer::Hung;
      if (ready < 0) return Transfer::Stopped;
      if (ready == 2) return Transfer::Ended;
      if (ready == 3) return Transfer::OverMemory;
      continue;
    }
    return Transfer::Ended;  // EPIPE, ECONNRESET: the child has gone
  }
  return Transfer::Done;
}

// The length, then the body; no progress for one timeout is a hang.
Transfer HostChannel::receive(std::string& body) {
  unsigned char header[kMessageHeaderBytes];
  std::size_t got = 0;
  std::size_t want = kMessageHeaderBytes;
  bool inBody = false;
  auto deadline = Clock::now() + timeout;
  while (got < want) {
    char* into = inBody ? body.data() + got : reinterpret_cast<char*>(header) + got;
    const ssize_t n = ::recv(fd, into, want - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
      deadline = Clock::now() + timeout;
      if (!inBody && got == want) {
        auto length = messageLength(header);
        if (!length) {
          malformed = length.error();
          return Transfer::Malformed;
        }
        body.resize(*length);
        inBody = true;
        got = 0;
        want = *length;
      }
      continue;
    }
    if (n == 0) return Transfer::Ended;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      const int ready = waitFor(POLLIN, deadline);
      if (ready == 0) return Transfer::Hung;
      if (ready < 0) return Transfer::Stopped;
      if (ready == 2) return Transfer::Ended;
      if (ready == 3) return Transfer::OverMemory;
      continue;
    }
    return Transfer::Ended;
  }
  return Transfer::Done;
}

void HostChannel::reap(std::chrono::milliseconds wait) {
  if (reaped || pid <= 0) return;
  const auto deadline = Clock::now() + wait;
  siginfo_t info{};
  for (;;) {
    info.si_pid = 0;
    // Seen without reaping first, so that endPluginHostsNow never signals a recycled pid.
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) break;
    if (Clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Unreaped, the child still holds its group's id: no other group can be hit.
  ::kill(-pid, SIGKILL);
  removeLiveHost(pid);
  while (::waitpid(pid, &status, 0) == -1 && errno == EINTR) {
  }
  reaped = true;
}

void HostChannel::close() {
  for (int* open : {&fd, &pidfd, &reportFd}) {
    if (*open >= 0) ::close(*open);
    *open = -1;
  }
}

// Reads what the child has written to its report pipe so far; false once it is closed.
static bool readReport(int from, std::string& into) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n > 0) into.append(buffer, static_cast<std::size_t>(n));
    if (n == 0) return false;
    if (n < 0) return errno == EINTR || errno == EAGAIN;
  }
}

std::optional<CapturedStack> HostChannel::crashStack() {
  if (reportFd >= 0) readReport(reportFd, report_);
  return parseCrashReport(report_);
}

std::optional<CapturedStack> HostChannel::hangStack(std::chrono::milliseconds wait) {
  if (reportFd < 0 || pid <= 0 || reaped) return std::nullopt;
  const auto deadline = Clock::now() + wait;
  ::kill(pid, kHangCaptureSignal);
  for (;;) {
    if (!readReport(reportFd, report_)) break;
    if (auto stack = parseCrashReport(report_); stack && stack->hang) return stack;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{reportFd, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left));
  }
  return std::nullopt;
}

}  // namespace sandbox
