#include "sandbox/cli/interrupt.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string_view>
#include <utility>

#include "sandbox/files/output_folder.h"

namespace sandbox {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
constexpr std::string_view kSignalNames[] = {"SIGINT", "SIGTERM", "SIGHUP", "SIGPIPE"};
static_assert(kStopGraceMilliseconds < 1000);

// What the handlers touch: lock-free atomics, and texts set before they are installed.
std::atomic<int> requested{0};       // the first stop signal
std::atomic<bool> seen{false};       // the command saw it, or is reporting its result: no grace
std::atomic<bool> lineTaken{false};  // the stop line is printed, or being printed
std::atomic<void (*)()> firstAction{nullptr};
std::string stoppedBy;  // "spindrel-sandbox <command>: stopped by "
std::string leftAs;
int lineFd = STDERR_FILENO;
timer_t graceTimer{};

// The stop line, built without allocating so that a handler can write it.
struct StopLine {
  char text[1024];
  std::size_t size = 0;
  void add(std::string_view part) {
    for (const char c : part)
      if (size < sizeof text) text[size++] = c;
  }
};

// `atOnce`: the handler ends the command, which may leave temporary files or a move cut short.
StopLine stopLine(int signal, bool atOnce) {
  StopLine line;
  line.add(stoppedBy);
  for (std::size_t i = 0; i < std::size(kSignals); ++i)
    if (kSignals[i] == signal) line.add(kSignalNames[i]);
  if (atOnce && OutputFolder::publishing()) {
    line.add(" while its outputs were being moved into place: some may be new, some old");
  } else if (OutputFolder::published()) {
    line.add(" after its outputs were written");
  } else {
    line.add("; ");
    line.add(leftAs);
    if (atOnce && OutputFolder::holdsTemporaryFiles())
      line.add(", but for temporary files that the next run into the folder removes");
  }
  return line;
}

void armGrace(bool on) {
  itimerspec when{};
  when.it_value.tv_nsec = on ? kStopGraceMilliseconds * 1'000'000L : 0;
  ::timer_settime(graceTimer, 0, &when, nullptr);  // async-signal-safe; nothing without a timer
}

[[noreturn]] void endAtOnce(int signal) {
  if (!lineTaken.exchange(true)) {
    StopLine line = stopLine(signal, true);
    line.add("\n");
    for (std::size_t done = 0; done < line.size;)
      if (const ssize_t n = ::write(lineFd, line.text + done, line.size - done); n > 0)
        done += static_cast<std::size_t>(n);
      else if (errno != EINTR)
        break;
  }
  ::_exit(128 + signal);
}

// The first request ends the child and starts the grace; a second SIGINT or SIGTERM ends at once.
void requestStop(int signal) {
  int first = 0;
  if (requested.compare_exchange_strong(first, signal)) {
    if (void (*action)() = firstAction.load()) action();
    if (!seen.load()) armGrace(true);
  } else if (signal == SIGINT || signal == SIGTERM) {
    endAtOnce(first);
  }
}

extern "C" void onStopSignal(int signal) {
  const int savedErrno = errno;
  // A closed pipe to anything but standard output or error (a child's) is that writer's EPIPE.
  pollfd streams[2] = {{STDOUT_FILENO, POLLOUT, 0}, {STDERR_FILENO, POLLOUT, 0}};
  if (signal != SIGPIPE ||
      (::poll(streams, 2, 0) > 0 && ((streams[0].revents | streams[1].revents) & (POLLERR | POLLHUP)) != 0))
    requestStop(signal);
  errno = savedErrno;
}

extern "C" void onGraceOver(int) {
  const int savedErrno = errno;
  if (OutputFolder::publishing())
    armGrace(true);  // a move into place is never cut short by the grace
  else if (const int signal = requested.load(); signal != 0 && !seen.load())
    endAtOnce(signal);
  errno = savedErrno;
}

}  // namespace

void installInterruptHandlers(const std::string& command, const std::string& left) {
  static bool installed = false;
  if (std::exchange(installed, true)) return;
  stoppedBy = "spindrel-sandbox " + command + ": stopped by ";
  leftAs = left;
  if (const int fd = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3); fd >= 0) lineFd = fd;
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGALRM;
  ::timer_create(CLOCK_MONOTONIC, &event, &graceTimer);
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGALRM}) sigaddset(&action.sa_mask, signal);
  action.sa_flags = SA_RESTART;  // reads and writes carry on; the command checks between steps
  action.sa_handler = onGraceOver;
  sigaction(SIGALRM, &action, nullptr);
  action.sa_handler = onStopSignal;
  for (const int signal : kSignals) sigaction(signal, &action, nullptr);
}

void onFirstSignal(void (*action)()) { firstAction.store(action); }

int interruptSignal() {
  const int signal = requested.load();
  if (signal != 0 && !seen.exchange(true)) armGrace(false);
  return signal;
}

void noteClosedPipe() { requestStop(SIGPIPE); }

Failure interruptedFailure(int signal) {
  const StopLine line = stopLine(signal, false);
  return Failure::interrupted(std::string(line.text, line.size), signal);
}

void commandFinishing(bool printsStopLine) {
  if (!seen.exchange(true)) armGrace(false);
  if (printsStopLine && lineTaken.exchange(true))
    for (;;) ::pause();  // the handler printed the line and is ending the process
}

}  // namespace sandbox
