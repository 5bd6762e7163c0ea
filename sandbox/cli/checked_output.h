// Standard output, checked: every write and the final flush, so that a full disk or a file-size
// limit fails the command with a line naming the output instead of ending in a cut file and exit 0.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "sandbox/host/result.h"

namespace sandbox {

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
