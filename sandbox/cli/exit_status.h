// The exit codes of every spindrel-sandbox command, and the one line that reports a failure.
//   0 done; 1 the environment (a write, space, permission, a library); 2 bad input or arguments;
//   130 and 143 interrupted by SIGINT and SIGTERM.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "result.h"

namespace sandbox {

inline constexpr int kExitDone = 0;
inline constexpr int kExitEnvironment = 1;
inline constexpr int kExitBadInput = 2;

int exitCode(const Failure& failure);

// Prints the failure's line on stderr and returns its exit code.
int reportFailure(const Failure& failure);

// Standard output, checked: every write and the final flush. A failure names the output.
class CheckedOutput {
 public:
  explicit CheckedOutput(std::FILE* out, std::string name) : out_(out), name_(std::move(name)) {}
  void write(std::string_view bytes);
  // Flushes; a failure of this or any earlier write, or nothing.
  Result<void> finish();
  bool failed() const { return error_ != 0; }

 private:
  std::FILE* out_;
  std::string name_;
  int error_ = 0;
};

}  // namespace sandbox
