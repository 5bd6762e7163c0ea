#include "sandbox/cli/commands.h"

#include <fmt/format.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace sandbox {

int reportFailure(const Failure& failure) {
  // After a signal, whatever failed on the way out (a write to the closed pipe, a plugin's process
  // the signal ended) is part of the stop: the stop line says what the command leaves.
  const int signal = interruptSignal();
  const Failure reported =
      signal != 0 && failure.kind != Failure::Kind::Interrupted ? interruptedFailure(signal) : failure;
  commandFinishing(reported.kind == Failure::Kind::Interrupted);
  std::fprintf(stderr, "%s\n", reported.message.c_str());
  if (reported.kind == Failure::Kind::Interrupted) return 128 + reported.signal;
  return reported.kind == Failure::Kind::BadInput ? kExitBadInput : kExitEnvironment;
}

int printUsage(Command command) {
  CheckedOutput out(stdout, "standard output");
  out.write(commandUsage(command));
  if (auto written = out.finish(); !written) return reportFailure(written.failure());
  return kExitDone;
}

void CheckedOutput::write(std::string_view bytes) {
  if (error_ != 0 || bytes.empty()) return;
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size()) error_ = errno != 0 ? errno : EIO;
  if (error_ == EPIPE) noteClosedPipe();
}

Result<void> CheckedOutput::finish() {
  errno = 0;
  if (error_ == 0 && std::fflush(out_) != 0) error_ = errno != 0 ? errno : EIO;
  if (error_ == 0 && std::ferror(out_)) error_ = EIO;
  if (error_ == 0) return {};
  if (error_ == EPIPE) {
    noteClosedPipe();
    return interruptedFailure(SIGPIPE);
  }
  return Failure::environment(fmt::format("{}: cannot write: {}", name_, std::strerror(error_)));
}

}  // namespace sandbox
