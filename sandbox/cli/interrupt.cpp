#include "sandbox/cli/interrupt.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "sandbox/files/output_folder.h"

namespace sandbox {
namespace {

// Everything the handlers touch: lock-free atomics, and texts written once before they are installed.
std::atomic<int> requested{0};
std::atomic<bool> acknowledged{false};  // the command saw the signal, or is reporting its result
std::atomic<bool> stopLineShown{false};
std::atomic<void (*)()> firstAction{nullptr};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<void (*)()>::is_always_lock_free,
              "used from a signal handler");
int stopLineFd = STDERR_FILENO;  // standard error as it was when the handlers were installed
timer_t graceTimer{};
bool hasGraceTimer = false;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
// What a stop leaves behind, for each of kSignals: the plain line; the same when temporary files
// may remain; after outputs were published; while a publish was in progress.
struct StopLines {
  std::string plain, temporariesLeft, late, publishing;
};
StopLines stopLines[4];

int signalIndex(int signal) {
  for (int i = 0; i < 4; ++i)
    if (kSignals[i] == signal) return i;
  return 1;
}

void armGrace(int milliseconds) {
  if (!hasGraceTimer) return;
  itimerspec when{};
  when.it_value.tv_sec = milliseconds / 1000;
  when.it_value.tv_nsec = static_cast<long>(milliseconds % 1000) * 1'000'000;
  ::timer_settime(graceTimer, 0, &when, nullptr);  // async-signal-safe
}

void writeLine(const std::string& line) {
  for (std::size_t done = 0; done < line.size();) {
    const ssize_t written = ::write(stopLineFd, line.data() + done, line.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    done += static_cast<std::size_t>(written);
  }
}

// Ends the process from a signal handler: temporary files removed, the stop line, 128 + signal.
// From the grace timer, a publish in progress or a command already reporting is left to finish.
void endAtOnce(int signal, bool fromGrace) {
  if (fromGrace && acknowledged.load()) return;
  const OutputFolder::AtOnceEnd end = OutputFolder::endAtOnce();
  if (fromGrace && end.publishing) return;  // the command stops on its own once the files are in place
  if (!stopLineShown.exchange(true)) {
    const StopLines& lines = stopLines[signalIndex(signal)];
    writeLine(end.publishing              ? lines.publishing
              : OutputFolder::published() ? lines.late
              : !end.temporariesRemoved   ? lines.temporariesLeft
                                          : lines.plain);
  }
  ::_exit(128 + signal);
}

// Whether standard output or error is a pipe or socket whose reader has gone.
bool standardStreamClosed() {
  pollfd streams[2] = {{STDOUT_FILENO, POLLOUT, 0}, {STDERR_FILENO, POLLOUT, 0}};
  if (::poll(streams, 2, 0) < 0) return false;
  for (const pollfd& p : streams)
    if ((p.revents & (POLLERR | POLLHUP)) != 0) return true;
  return false;
}

// The first request wins; true when this was it.
bool requestStop(int signal) {
  int expected = 0;
  if (!requested.compare_exchange_strong(expected, signal)) return false;
  if (void (*action)() = firstAction.load()) action();
  if (!acknowledged.load()) armGrace(kStopGraceMilliseconds);
  return true;
}

extern "C" void onStopSignal(int signal) {
  const int savedErrno = errno;
  // A closed pipe to anything but our own output (a child's) is that writer's EPIPE, not a stop.
  if (signal != SIGPIPE || standardStreamClosed()) {
    const int first = requested.load();
    if (!requestStop(signal) && first != 0 && (signal == SIGINT || signal == SIGTERM)) endAtOnce(first, false);
  }
  errno = savedErrno;
}

extern "C" void onGraceOver(int) {
  const int savedErrno = errno;
  if (const int signal = requested.load(); signal != 0) endAtOnce(signal, true);
  errno = savedErrno;
}

std::string signalName(int signal) {
  const char* abbreviation = ::sigabbrev_np(signal);
  return abbreviation != nullptr ? fmt::format("SIG{}", abbreviation) : fmt::format("signal {}", signal);
}

}  // namespace

void installInterruptHandlers(const std::string& command, const std::string& leftAs) {
  static bool installed = false;  // one set of lines for the process
  if (installed) return;
  installed = true;
  for (int i = 0; i < 4; ++i) {
    const std::string stopped = fmt::format("spindrel-sandbox {}: stopped by {}", command, signalName(kSignals[i]));
    StopLines& lines = stopLines[i];
    lines.plain = fmt::format("{}; {}\n", stopped, leftAs);
    lines.temporariesLeft =
        fmt::format("{}; {}, but for temporary files that the next run into the folder removes\n", stopped, leftAs);
    lines.late = fmt::format("{} after its outputs were written\n", stopped);
    lines.publishing =
        fmt::format("{} while its outputs were being moved into place: some may be new, some old\n", stopped);
  }
  if (const int fd = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3); fd >= 0) stopLineFd = fd;

  struct sigaction grace {};
  grace.sa_handler = onGraceOver;
  sigemptyset(&grace.sa_mask);
  for (const int signal : kSignals) sigaddset(&grace.sa_mask, signal);
  grace.sa_flags = SA_RESTART;
  sigaction(SIGALRM, &grace, nullptr);
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGALRM;
  hasGraceTimer = ::timer_create(CLOCK_MONOTONIC, &event, &graceTimer) == 0;

  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGALRM);
  action.sa_flags = SA_RESTART;  // writes and reads carry on; the command checks between steps
  for (const int signal : kSignals) sigaction(signal, &action, nullptr);
}

void onFirstSignal(void (*action)()) { firstAction.store(action); }

int interruptSignal() {
  const int signal = requested.load();
  if (signal != 0 && !acknowledged.exchange(true)) armGrace(0);
  return signal;
}

void noteClosedPipe() { requestStop(SIGPIPE); }

Failure interruptedFailure(int signal) {
  const StopLines& lines = stopLines[signalIndex(signal)];
  std::string line = OutputFolder::published() ? lines.late : lines.plain;
  if (!line.empty()) line.pop_back();
  return Failure::interrupted(std::move(line), signal);
}

void commandFinishing(bool printsStopLine) {
  if (!acknowledged.exchange(true)) armGrace(0);
  if (printsStopLine && stopLineShown.exchange(true)) {
    // The handler has printed it and is ending the process: leave that to it.
    for (;;) ::pause();
  }
}

}  // namespace sandbox
