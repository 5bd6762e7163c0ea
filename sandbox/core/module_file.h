// Checks a module file before the system loader sees it: the executable format this host loads
// (ELF shared object here, PE DLL on Windows), for this machine, with every part the loader maps
// inside the file. A truncated file would otherwise crash the loader (SIGBUS), and a foreign one
// be reported in the loader's own words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sandbox/core/result.h"

namespace sandbox {

enum class ModuleFormat {
  Elf64,  // ELF, 64-bit, little-endian, shared object, this machine
  Pe64,   // PE32+ DLL for x86-64
};

// The format this host's loader takes.
ModuleFormat nativeModuleFormat();

// How much of a module file the check reads: the headers of any module we build lie well inside it.
inline constexpr std::size_t kModuleHeadBytes = 64 * 1024;

// What is wrong with a module file of `fileSize` bytes that starts with `head` (its first
// kModuleHeadBytes, or all of it) as a module of `format`, or nothing. The text completes
// "<file>: ...", e.g. "truncated: loadable segment 2 ends at byte 81920, the file has 4096".
std::optional<std::string> moduleFileProblem(std::string_view head, std::uint64_t fileSize, ModuleFormat format);
// The same for a whole file in memory.
std::optional<std::string> moduleFileProblem(std::string_view bytes, ModuleFormat format);

// Reads the head of the module file at `path` and checks it; a one-line message naming the file
// when it cannot be read or is not a module (see moduleFileProblem).
Result<void> checkModuleFile(const std::string& path);

// A --module value as a path: a bare name means the file in the current folder ("spindrel.so" is
// "./spindrel.so"), never a name for the loader's library search.
std::string modulePathArgument(const std::string& value);

}  // namespace sandbox
