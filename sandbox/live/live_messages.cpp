/*
 * Sends each kind of line the live window produces to its places: the on-screen notice, the
 * console line's history, the output stream or the error stream. put writes to a stream only when
 * it exists and flushes at once. parseProgress builds a callback that reports a long parse about
 * once a second and stops it when a signal arrives.
 */
#include "sandbox/live/live_messages.h"

#include <fmt/format.h>

#include <chrono>
#include <memory>

#include "sandbox/core/shown_text.h"
#include "sandbox/live/live_console.h"

namespace sandbox {
namespace {

void put(std::FILE* to, std::string_view prefix, std::string_view text) {
  if (to == nullptr) return;
  std::fwrite(prefix.data(), 1, prefix.size(), to);
  std::fwrite(text.data(), 1, text.size(), to);
  std::fflush(to);
}

}  // namespace

void LiveMessages::tell(const std::string& line) {
  notice_ = line;
  if (console_ != nullptr) console_->say(line);
  put(out_, "live: ", line + "\n");
}

void LiveMessages::log(const std::string& line) {
  if (console_ != nullptr) console_->say(printableText(line));
}

void LiveMessages::warn(std::string_view prefix, const std::string& line) {
  notice_ = line;
  put(errors_, prefix, line + "\n");
}

void LiveMessages::note(const std::string& line) { put(errors_, "", line + "\n"); }

ParseProgress LiveMessages::parseProgress(const std::string& path, std::function<int()> interruptSignal) {
  using Clock = std::chrono::steady_clock;
  // Shared, so every copy of the returned callback reads and updates one timestamp.
  auto last = std::make_shared<Clock::time_point>(Clock::now());
  return [this, path, interruptSignal, last](std::size_t done, std::size_t total) -> std::optional<Failure> {
    if (interruptSignal)
      if (const int signal = interruptSignal(); signal != 0)
        return Failure::interrupted(
            fmt::format("spindrel-sandbox live: stopped while reading {}; nothing written", printableText(path)),
            signal);
    // Reports at most once per second however often the parser calls back.
    if (Clock::now() - *last >= std::chrono::seconds(1)) {
      *last = Clock::now();
      // Shifting by 20 gives whole MiB, so 3,500,000 of 10,000,000 bytes reads "3 of 9 MB (35 %)";
      // a total of zero reads 100 %.
      note(fmt::format("{}: reading, {} of {} MB ({} %)", printableText(path), done >> 20, total >> 20,
                       total > 0 ? done * 100 / total : 100));
    }
    return std::nullopt;
  };
}

void LiveMessages::write(std::string_view text) { put(out_, "", text); }

}  // namespace sandbox
