/*
 * Turns the file of callgrind totals into an average per frame for each key, and runs the frame
 * loop that callgrind counts on its own.
 */
#include "bench/instruction_counts.h"

#include <fmt/format.h>

#include <fstream>
#include <sstream>

namespace bench {

std::optional<InstructionCounts> readInstructionCounts(const std::string& path, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = fmt::format("{}: cannot open", path);
    return std::nullopt;
  }
  InstructionCounts counts;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::istringstream fields(line);
    std::string name;
    double instructions = 0;
    double frames = 0;
    // Any bad line, with frames at or below zero or negative instructions, fails the whole read,
    // so no partial map is returned.
    if (!(fields >> name >> instructions >> frames) || frames <= 0 || instructions < 0) {
      error = fmt::format("{}:{}: expected '<kind>/<config> <instructions> <frames>' with frames > 0", path, number);
      return std::nullopt;
    }
    // For example, "frame/x 3000 10" stores 300; a repeated key keeps its last line.
    counts[name] = instructions / frames;
  }
  return counts;
}

[[gnu::noinline]] void countedFrames(const std::function<void()>& frame, int frames) {
  for (int i = 0; i < frames; ++i) frame();
}

}  // namespace bench
