/*
 * Maps a Failure's kind to its exit code and prints its one line. CheckedOutput keeps the first
 * write error, and finish returns that error, or a flush or stream error, as an Environment
 * failure naming the output.
 */
#include "exit_status.h"

#include <fmt/format.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace sandbox {

int exitCode(const Failure& failure) {
  switch (failure.kind) {
    case Failure::Kind::BadInput:
      return kExitBadInput;
    case Failure::Kind::Environment:
      return kExitEnvironment;
    case Failure::Kind::Interrupted:
      // An Interrupted failure with no signal exits as SIGINT does, with 130; with SIGTERM it
      // exits with 143.
      return 128 + (failure.signal != 0 ? failure.signal : SIGINT);
  }
  return kExitEnvironment;
}

int reportFailure(const Failure& failure) {
  std::fprintf(stderr, "%s\n", failure.message.c_str());
  return exitCode(failure);
}

void CheckedOutput::write(std::string_view bytes) {
  if (error_ != 0 || bytes.empty()) return;
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size()) error_ = errno != 0 ? errno : EIO;
}

Result<void> CheckedOutput::finish() {
  errno = 0;
  if (error_ == 0 && std::fflush(out_) != 0) error_ = errno != 0 ? errno : EIO;
  if (error_ == 0 && std::ferror(out_)) error_ = EIO;
  if (error_ == 0) return {};
  return Failure::environment(fmt::format("{}: cannot write: {}", name_, std::strerror(error_)));
}

}  // namespace sandbox
