// The sub-commands of spindrel-sandbox, how each opens and ends: the one place where a failure becomes
// an exit code (0 done, 1 environment, 2 bad input, 128 + n stopped by signal n) and its line on stderr.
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

int reportFailure(const Failure& failure);

// The hang rule's timeout for plugin hooks: 2 s, or $SPINDREL_HOOK_TIMEOUT_MS (whole milliseconds, 1
// to 60000) so that tests need not wait for it; any other value is bad input.
Result<std::chrono::milliseconds> hookTimeoutSetting();

int printUsage(Command command);

// The opening every command shares: a bad option, --help, an output that is an input, then the
// interrupt handlers (a stop leaves `leftAs`). The exit code when the command ends here.
template <typename Options>
std::optional<int> openCommand(Command command, const Result<Options>& options, const std::string& leftAs) {
  if (!options) return reportFailure(options.failure());
  if (options->help) return printUsage(command);
  if (auto checked = checkOutputsAreNotInputs(commandFiles(*options)); !checked)
    return reportFailure(checked.failure());
  installInterruptHandlers(commandName(command), leftAs);
  return std::nullopt;
}

// Standard output with every write and the flush checked: a full disk fails the command, naming it.
class CheckedOutput {
 public:
  CheckedOutput(std::FILE* out, std::string name) : out_(out), name_(std::move(name)) {}
  void write(std::string_view bytes);
  bool failed() const { return error_ != 0; }
  Result<void> finish();

 private:
  std::FILE* out_;
  std::string name_;
  int error_ = 0;
};

}  // namespace sandbox
