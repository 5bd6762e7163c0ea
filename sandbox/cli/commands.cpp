#include "sandbox/cli/commands.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

namespace sandbox {

int reportFailure(const Failure& failure) {
  commandFinishing(failure.kind == Failure::Kind::Interrupted);
  std::fprintf(stderr, "%s\n", failure.message.c_str());
  return exitCodeFor(failure);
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
}

Result<void> CheckedOutput::finish() {
  errno = 0;
  if (error_ == 0 && std::fflush(out_) != 0) error_ = errno != 0 ? errno : EIO;
  if (error_ == 0 && std::ferror(out_)) error_ = EIO;
  if (error_ == 0) return {};
  return Failure::environment(fmt::format("{}: cannot write: {}", name_, std::strerror(error_)));
}

}  // namespace sandbox
