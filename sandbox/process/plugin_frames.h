// Names the plugin's own frames of a stack taken in the plugin host: function and file:line from
// the module's line tables (elfutils' libdw), the frames of the host and the C library summarised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sandbox {

// A frame in the repository's own sources.
struct PluginFrame {
  std::string function;  // demangled, without its parameter list
  std::string file;      // relative to the repository
  int line = 0;
  int times = 1;  // the same frame this many times in a row (a recursion)
};

struct NamedStack {
  std::vector<PluginFrame> plugin;  // innermost first
  std::size_t otherFrames = 0;      // frames outside the repository's sources
  bool deeper = false;              // the stack went on past the frames taken
};

// Names `frames` (innermost first: the first exact, the rest return addresses) against the module
// file open at `moduleFd` (taken over, -1: none), loaded with bias `base`; only frames whose source
// lies under `repository` are kept. The open descriptor lets a deleted private copy be read.
// `deeper`: the stack went on past `frames`.
NamedStack namePluginFrames(int moduleFd, std::uintptr_t base, std::span<const std::uintptr_t> frames,
                            std::string_view repository, bool deeper = false);

// The lines that follow a crash or hang line: "  at f (file:line)" each ("[N times]" after a
// repeated one), then one summary line.
std::string describeStack(const NamedStack& stack);

}  // namespace sandbox
