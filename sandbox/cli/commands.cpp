/*
 * Ends a command: reportFailure turns whatever failed after a stop signal into the stop line,
 * disarms the grace timer, prints one line and returns its exit code. CheckedOutput keeps the
 * first write error until finish, where a closed pipe becomes a SIGPIPE stop.
 */
#include "sandbox/cli/commands.h"

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "sandbox/core/shown_text.h"

namespace sandbox {

int reportFailure(const Failure& failure) {
  // After a signal, whatever failed on the way out (a write to the closed pipe, a plugin's process
  // the signal ended) is part of the stop: the stop line says what the command leaves.
  const int signal = interruptSignal();
  // Example: SIGTERM has been noted and then a write fails as Environment, so the line printed is
  // the stop line and the exit code is 143.
  const Failure reported =
      signal != 0 && failure.kind != Failure::Kind::Interrupted ? interruptedFailure(signal) : failure;
  // This comes before the print because, if the handler has already written the stop line, it
  // waits for the handler to end the process, so the line never appears twice.
  commandFinishing(reported.kind == Failure::Kind::Interrupted);
  std::fprintf(stderr, "%s\n", reported.message.c_str());
  return exitCodeFor(reported);
}

Result<std::chrono::milliseconds> hookTimeoutSetting() {
  constexpr long kMost = 60000;
  const char* text = std::getenv("SPINDREL_HOOK_TIMEOUT_MS");
  if (text == nullptr || *text == '\0') return std::chrono::milliseconds(2000);
  const std::string_view value(text);
  long ms = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), ms);
  const char* problem = nullptr;
  // from_chars reports out of range for digits past a long, so they get the too-large message;
  // "2000ms" leaves an unparsed tail, and "-5" parses but fails the minimum.
  if (error == std::errc::result_out_of_range)
    problem = "more than the 60000 ms allowed";
  else if (error != std::errc() || end != value.data() + value.size())
    problem = "not a whole number of milliseconds";
  else if (ms < 1)
    problem = "a hook needs at least 1 ms";
  else if (ms > kMost)
    problem = "more than the 60000 ms allowed";
  if (problem == nullptr) return std::chrono::milliseconds(ms);
  return Failure::badInput(fmt::format("SPINDREL_HOOK_TIMEOUT_MS '{}': {}", printableText(value), problem));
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
  // errno is cleared first so an old value is not blamed; a short write that sets no errno counts
  // as EIO.
  if (std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size()) error_ = errno != 0 ? errno : EIO;
  if (error_ == EPIPE) noteClosedPipe();
}

Result<void> CheckedOutput::finish() {
  errno = 0;
  if (error_ == 0 && std::fflush(out_) != 0) error_ = errno != 0 ? errno : EIO;
  // ferror also catches a failure the stream recorded earlier without this object seeing it.
  if (error_ == 0 && std::ferror(out_)) error_ = EIO;
  if (error_ == 0) return {};
  if (error_ == EPIPE) {
    noteClosedPipe();
    // A closed pipe is a stop, not an environment failure, so the command exits with 141.
    return interruptedFailure(SIGPIPE);
  }
  return Failure::environment(fmt::format("{}: cannot write: {}", name_, std::strerror(error_)));
}

}  // namespace sandbox
