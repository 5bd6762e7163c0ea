// The sub-commands of spindrel-sandbox, how each opens, and how a command ends: the one place where a
// failure becomes an exit code, its one line on stderr, the usage on --help, and standard output
// checked to the end.
//
// Exit codes: 0 done, 1 the environment failed (a module the system loader refuses, a write, space,
// permission), 2 bad input (arguments, scenario, config, console values, module files, output paths
// taken by something that is not a file), 128 + n stopped by signal n: 129 SIGHUP, 130 SIGINT, 141 a
// closed pipe, 143 SIGTERM.
#pragma once

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "sandbox/cli/command_files.h"
#include "sandbox/cli/command_options.h"
#include "sandbox/cli/interrupt.h"
#include "sandbox/core/result.h"

namespace sandbox {

int runTraceCommand(int argc, char** argv);
int runRenderCommand(int argc, char** argv);
int runPanelCommand(int argc, char** argv);
int runLiveCommand(int argc, char** argv);  // built with the live window only

inline constexpr int kExitDone = 0;
inline constexpr int kExitEnvironment = 1;
inline constexpr int kExitBadInput = 2;

inline int exitCodeFor(const Failure& failure) {
  switch (failure.kind) {
    case Failure::Kind::BadInput:
      return kExitBadInput;
    case Failure::Kind::Environment:
      return kExitEnvironment;
    case Failure::Kind::Interrupted:
      return 128 + failure.signal;
  }
  return kExitEnvironment;
}

// Prints the failure's one line on stderr and returns its exit code.
int reportFailure(const Failure& failure);

// The hang rule's timeout for plugin hooks: 2 s, or $SPINDREL_HOOK_TIMEOUT_MS (whole milliseconds, 1
// to 60000) so that tests need not wait for it; any other value is bad input.
Result<std::chrono::milliseconds> hookTimeoutSetting();

// Prints the command's --help text on standard output and returns its exit code.
int printUsage(Command command);

// The opening every command shares, after its options are parsed: a bad option's line, --help, an
// output that names one of the command's inputs refused, then the interrupt handlers, which say
// what a stop leaves as `leftAs`. The exit code when the command ends here; nothing when it goes on.
template <typename Options>
std::optional<int> openCommand(Command command, const Result<Options>& options, const std::string& leftAs) {
  if (!options) return reportFailure(options.failure());
  if (options->help) return printUsage(command);
  if (auto checked = checkOutputsAreNotInputs(commandFiles(*options)); !checked)
    return reportFailure(checked.failure());
  installInterruptHandlers(commandName(command), leftAs);
  return std::nullopt;
}

// Standard output, checked: every write and the final flush, so that a full disk or a file-size
// limit fails the command with a line naming the output instead of ending in a cut file and exit 0.
class CheckedOutput {
 public:
  CheckedOutput(std::FILE* out, std::string name) : out_(out), name_(std::move(name)) {}
  // Writes `bytes`; after the first failure, writes nothing more.
  void write(std::string_view bytes);
  // Whether a write has failed (the rest of the output is then lost anyway).
  bool failed() const { return error_ != 0; }
  // Flushes; fails if this or any earlier write failed.
  Result<void> finish();

 private:
  std::FILE* out_;
  std::string name_;
  int error_ = 0;
};

}  // namespace sandbox
