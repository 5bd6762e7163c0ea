// The plugin host's fatal-signal and hang reports: the child writes the stack as raw addresses,
// async-signal-safely, and the command reads them back to name the plugin's frames.
#pragma once

#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sandbox {

// The signal the command sends to take a hanging child's stack before it ends it.
constexpr int kHangCaptureSignal = SIGUSR2;

// Installs the handlers for SIGSEGV, SIGABRT, SIGBUS, SIGILL, SIGFPE and kHangCaptureSignal on an
// alternate signal stack, each writing one report to `fd`; a fatal signal then ends the process by
// itself, as without the handler. Call once, in the main thread, before plugin code runs.
void installCrashCapture(int fd);

// A loaded object that holds frames of a stack (a dead process has no memory map to ask): the bias
// its addresses carry, and the file the loader opened.
struct LoadedObject {
  std::uintptr_t base = 0;
  std::string path;
};

// One stack taken in the child, innermost frame first; the first address is where the signal
// arrived, the rest are return addresses.
struct CapturedStack {
  int signal = 0;
  bool hang = false;                // taken for a hang (kHangCaptureSignal), not a fault
  std::uintptr_t faultAddress = 0;  // the signal's address (the one a SIGSEGV touched)
  std::vector<std::uintptr_t> frames;
  bool deeper = false;  // the stack went on past the frames taken
  std::vector<LoadedObject> objects;
};

// Reads the last complete stack in the report lines `text`; a stack cut off before its end line is
// left out.
std::optional<CapturedStack> parseCrashReport(std::string_view text);

// The bias of the object loaded from `modulePath` (the same file, however the path was written).
std::optional<std::uintptr_t> baseOf(const CapturedStack& stack, const std::string& modulePath);

}  // namespace sandbox
