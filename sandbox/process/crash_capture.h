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

// Writes where the module holding `addressInModule` (any symbol of it) is loaded and its file.
void reportModuleLoad(int fd, const void* addressInModule, const std::string& path);

// Where the module was loaded in the child: the bias its addresses carry, and the file it was opened from.
struct ModuleLoad {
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
};

// What the child wrote so far: its last module load and its complete stack, if any.
struct CrashReport {
  std::optional<ModuleLoad> module;
  std::optional<CapturedStack> stack;
};

// Reads the report lines in `text`; a stack cut off before its end line is left out.
CrashReport parseCrashReport(std::string_view text);

}  // namespace sandbox
