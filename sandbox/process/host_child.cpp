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
#include <fstream>
#include <thread>
#include <vector>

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
int spawnWithChannel(const std::vector<std::string>& wrapper, const std::string& program, int channel, int report,
                     int journal, pid_t& pid) {
  const std::string parent = std::to_string(::getpid());
  std::vector<const char*> argv;
  for (const std::string& word : wrapper) argv.push_back(word.c_str());
  // Under a wrapper the child's parent is the wrapper: "0" has it check for none.
  for (const char* arg :
       {program.c_str(), "--channel", "3", "--parent", wrapper.empty() ? parent.c_str() : "0", "--crash-report", "4"})
    argv.push_back(arg);
  if (journal >= 0)
    for (const char* arg : {"--journal", "5"}) argv.push_back(arg);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, channel, 3);
  ::posix_spawn_file_actions_adddup2(&actions, report, 4);
  if (journal >= 0) ::posix_spawn_file_actions_adddup2(&actions, journal, 5);
  // What the child or its wrapper prints never reaches the command's output (a trace).
  ::posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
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
  // A debugger in a group of its own would be stopped at its first read of the terminal.
  ::posix_spawnattr_setflags(&attributes, static_cast<short>((wrapper.empty() ? POSIX_SPAWN_SETPGROUP : 0) |
                                                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
  const int spawned =
      ::posix_spawnp(&pid, argv[0], &actions, &attributes, const_cast<char* const*>(argv.data()), environ);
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

Result<HostChild> HostChild::spawn(const std::string& program, MessageChannel& channel,
                                   const std::vector<std::string>& wrapper, int journalFd) {
  const auto failed = [&](int error) {
    return Failure::environment(
        fmt::format("cannot start the plugin host process '{}': {}", printableText(program), std::strerror(error)));
  };
  if (::access(program.c_str(), X_OK) != 0) return failed(errno);
  int ends[2] = {-1, -1};
  int reports[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return failed(errno);
  if (::pipe2(reports, O_CLOEXEC) != 0) {
    const int error = errno;
    ::close(ends[0]);
    ::close(ends[1]);
    return failed(error);
  }
  // Above the child's 3 and 4: dup2 onto itself would leave close-on-exec set, onto the other replace it.
  const int journal = journalFd >= 0 ? ::fcntl(journalFd, F_DUPFD_CLOEXEC, 10) : -1;
  for (int* end : {&ends[1], &reports[1]})
    if (*end <= 5) {
      const int moved = ::fcntl(*end, F_DUPFD_CLOEXEC, 10);
      ::close(*end);
      *end = moved;
    }
  HostChild child;
  child.reportFd_ = reports[0];
  ::fcntl(child.reportFd_, F_SETFL, ::fcntl(child.reportFd_, F_GETFL) | O_NONBLOCK);
  const int spawned = spawnWithChannel(wrapper, program, ends[1], reports[1], journal, child.pid_);
  ::close(ends[1]);
  ::close(reports[1]);
  if (journal >= 0) ::close(journal);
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
    if (reportFd_ >= 0) ::close(reportFd_);
    reportFd_ = std::exchange(other.reportFd_, -1);
    report_ = std::move(other.report_);
  }
  return *this;
}

HostChild::~HostChild() {
  reap(std::chrono::milliseconds(0));
  if (reportFd_ >= 0) ::close(reportFd_);
}

std::size_t HostChild::residentBytes() const {
  if (status_ || pid_ <= 0) return 0;
  std::ifstream statm("/proc/" + std::to_string(pid_) + "/statm");
  std::size_t pages = 0;
  std::size_t resident = 0;
  if (!(statm >> pages >> resident)) return 0;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Reads what the child has written to its report pipe so far; false once the pipe is closed.
static bool readReport(int from, std::string& into) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n > 0) into.append(buffer, static_cast<std::size_t>(n));
    if (n == 0) return false;
    if (n < 0) return errno == EINTR || errno == EAGAIN;
  }
}

std::optional<CapturedStack> HostChild::crashStack() {
  if (reportFd_ >= 0) readReport(reportFd_, report_);
  return parseCrashReport(report_);
}

std::optional<CapturedStack> HostChild::hangStack(std::chrono::milliseconds wait) {
  if (reportFd_ < 0 || pid_ <= 0 || status_) return std::nullopt;
  const auto deadline = Clock::now() + wait;
  ::kill(pid_, kHangCaptureSignal);
  while (readReport(reportFd_, report_)) {
    if (auto stack = parseCrashReport(report_); stack && stack->hang) return stack;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{reportFd_, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left));
  }
  return std::nullopt;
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
