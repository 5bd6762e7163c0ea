#include "sandbox/cli/interrupt.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "sandbox/render/output_folder.h"

namespace sandbox {
namespace {

std::atomic<int> requested{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");
std::atomic<bool> finishing{false};
std::atomic<bool> stopLineShown{false};
std::atomic<bool> written{false};
int wakePipe[2] = {-1, -1};  // the handler's byte for the watcher
// Written once, before any handler is installed: [0] SIGINT, [1] SIGTERM.
std::string stopLines[2];
std::string lateStopLines[2];  // once the outputs are in place

int lineIndex(int signal) { return signal == SIGINT ? 0 : 1; }

std::string stopLine(const std::string& command, const std::string& leftAs, const char* signalName) {
  return fmt::format("spindrel-sandbox {}: stopped by {}; {}", command, signalName, leftAs);
}

extern "C" void noteInterrupt(int signal) {
  const int savedErrno = errno;
  int expected = 0;
  requested.compare_exchange_strong(expected, signal, std::memory_order_relaxed);
  const char byte = 1;
  [[maybe_unused]] const ssize_t sent = ::write(wakePipe[1], &byte, 1);  // a full pipe already holds a wake-up
  errno = savedErrno;
}

// Waits for the next signal, at most `milliseconds` (-1: for ever); false on time-out.
bool nextSignal(int milliseconds) {
  pollfd wake{wakePipe[0], POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    int wait = milliseconds;
    if (milliseconds >= 0)
      wait = static_cast<int>(std::max<long long>(
          0,
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count()));
    const int ready = ::poll(&wake, 1, wait);
    if (ready > 0) {
      char byte = 0;
      return ::read(wakePipe[0], &byte, 1) == 1;
    }
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }
}

// Ends the process as the command would have: temporary files gone, the stop line, 128 + signal.
[[noreturn]] void endNow(int signal) {
  const bool asItWas = OutputFolder::abandonUnpublished() && !written.load();
  // What standard output holds so far goes out too, unless the command is stuck writing it.
  if (::ftrylockfile(stdout) == 0) {
    std::fflush(stdout);
    ::funlockfile(stdout);
  }
  if (!stopLineShown.exchange(true)) {
    const std::string& line = (asItWas ? stopLines : lateStopLines)[lineIndex(signal)];
    [[maybe_unused]] const ssize_t shown = ::write(STDERR_FILENO, line.data(), line.size());
  }
  ::_exit(128 + signal);
}

void watch() {
  nextSignal(-1);
  // A second signal, or the grace running out with the command still busy, ends it.
  bool again = nextSignal(kStopGraceMilliseconds);
  if (!again && (finishing.load() || OutputFolder::anyPublished())) again = nextSignal(kFinishGraceMilliseconds);
  endNow(requested.load());
}

}  // namespace

void installInterruptHandlers(const std::string& command, const std::string& leftAs) {
  static bool installed = false;  // one watcher, one set of lines for the process
  if (installed) return;
  installed = true;
  const char* names[2] = {"SIGINT", "SIGTERM"};
  for (int i = 0; i < 2; ++i) {
    stopLines[i] = stopLine(command, leftAs, names[i]) + "\n";
    lateStopLines[i] =
        fmt::format("spindrel-sandbox {}: stopped by {} after its outputs were written\n", command, names[i]);
  }
  // The handler's end never blocks; the watcher's waits in poll. Without a pipe there is no watcher,
  // and a stop waits for the command's next check.
  if (::pipe2(wakePipe, O_CLOEXEC) == 0) {
    ::fcntl(wakePipe[1], F_SETFL, ::fcntl(wakePipe[1], F_GETFL) | O_NONBLOCK);
    std::thread(watch).detach();
  }
  struct sigaction action {};
  action.sa_handler = noteInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // writes and reads carry on; the command checks between steps
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int interruptSignal() { return requested.load(std::memory_order_relaxed); }

Failure interruptedFailure(int signal) {
  std::string line = stopLines[lineIndex(signal)];
  if (!line.empty()) line.pop_back();
  return Failure::interrupted(std::move(line), signal);
}

void commandFinishing(bool printsStopLine) {
  finishing.store(true);
  if (printsStopLine && stopLineShown.exchange(true)) {
    // The watcher has printed it and is ending the process: leave that to it.
    for (;;) ::pause();
  }
}

void outputsWritten() {
  written.store(true);
  finishing.store(true);
}

}  // namespace sandbox
