#include "sandbox/cli/interrupt.h"

#include <atomic>
#include <csignal>

namespace sandbox {
namespace {

std::atomic<int> requested{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

extern "C" void noteInterrupt(int signal) { requested.store(signal, std::memory_order_relaxed); }

}  // namespace

void installInterruptHandlers() {
#if defined(_WIN32)
  std::signal(SIGINT, noteInterrupt);
  std::signal(SIGTERM, noteInterrupt);
#else
  struct sigaction action {};
  action.sa_handler = noteInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // writes and reads carry on; the command checks between steps
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
#endif
}

int interruptSignal() { return requested.load(std::memory_order_relaxed); }

}  // namespace sandbox
