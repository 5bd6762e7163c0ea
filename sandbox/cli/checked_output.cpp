/*
 * Keeps the first write or flush error in error_ and reports it once, at finish, as an environment
 * failure that names the output.
 */
#include "sandbox/cli/checked_output.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

namespace sandbox {

void CheckedOutput::write(std::string_view bytes) {
  if (error_ != 0 || bytes.empty()) return;
  errno = 0;
  // A short write that leaves errno unset still counts as a failure, as EIO.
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
