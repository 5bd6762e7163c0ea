/*
 * Reports items done out of a fixed total, either as a bar redrawn in place by carriage return or
 * as a plain line per new tenth.
 */
#include "sandbox/render/progress.h"

#include <algorithm>

namespace sandbox {

Progress::Progress(std::FILE* out, bool terminal, std::string what, int total)
    : out_(out), terminal_(terminal), what_(std::move(what)), total_(std::max(total, 0)) {}

void Progress::update(int done) {
  if (out_ == nullptr || total_ == 0) return;
  done = std::clamp(done, 0, total_);
  if (terminal_) {
    constexpr int kWidth = 30;
    // Example: 7 of 20 done fills 7*30/20 = 10 of 30 cells; the long long product avoids int
    // overflow.
    const int filled = static_cast<int>(static_cast<long long>(done) * kWidth / total_);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kWidth - filled), '.');
    std::fprintf(out_, "\r%s [%s] %d/%d", what_.c_str(), bar.c_str(), done, total_);
    std::fflush(out_);
    open_ = true;
    return;
  }
  const int tenth = static_cast<int>(static_cast<long long>(done) * 10 / total_);
  // lastTenth_ starts at -1, so the first update always prints a line.
  if (tenth == lastTenth_) return;
  lastTenth_ = tenth;
  std::fprintf(out_, "%s: %d/%d\n", what_.c_str(), done, total_);
}

void Progress::finish() {
  if (out_ != nullptr && terminal_ && open_) std::fputc('\n', out_);
  open_ = false;
}

}  // namespace sandbox
