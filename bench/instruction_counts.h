// Instructions per frame, as callgrind counts them: steadier than CPU time on a shared machine.
//
// scripts/bench --instructions runs the benchmark program once under callgrind for each frame and
// each floor, counting only inside countedFrames(), and writes the totals to a file that the
// timing run then reads into its summary.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace bench {

// Per-frame instruction counts keyed "frame/<config>" and "floor/<config>".
using InstructionCounts = std::map<std::string, double>;

// Reads the file scripts/bench writes, one "<kind>/<config> <instructions> <frames>" per line; on a
// bad line returns nothing and a one-line `error` naming the file, the line and the problem.
std::optional<InstructionCounts> readInstructionCounts(const std::string& path, std::string& error);

// Calls `frame` `frames` times. Never inlined: callgrind's --toggle-collect names it, so that set-up,
// warm-up and tear-down stay out of the count.
void countedFrames(const std::function<void()>& frame, int frames);

}  // namespace bench
