// Reading the files the sandbox is given (scenarios, config files, modules): regular files of a
// bounded size, or standard input for "-", with errors that name the file and say why.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sandbox/core/result.h"

namespace sandbox {

// The most an input file may hold. A scenario of the longest flight (144,000 frames) is far below it;
// the cap keeps a wrong file (a disk image, /dev/zero through standard input) from filling memory.
inline constexpr std::uint64_t kMaxInputBytes = 64ull << 20;  // 64 MiB

struct InputFile {
  std::string name;        // as messages show it: escaped and cut, "standard input" for "-"
  std::string bytes;       // the whole content, or its head (see readInputFile)
  std::uint64_t size = 0;  // of the whole file, in bytes
};

enum class InputText {
  Binary,  // the bytes as they are (modules)
  Text,    // a UTF-8 byte-order mark at the start is dropped (scenarios, config files)
};

// Reads the file at `path` ("-": standard input, when `allowStdin`). `what` names the kind of file
// in messages ("scenario file"). Fails with BadInput for a missing path, a folder, anything but a
// regular file, or more than kMaxInputBytes; with Environment when the system refuses (permission,
// a read error). Messages read "<name>: <problem>", with the system's reason where it gave one.
// With `headBytes` set, reads only that much of a regular file of any size.
Result<InputFile> readInputFile(const std::string& path, std::string_view what, InputText kind, bool allowStdin = true,
                                std::size_t headBytes = 0);

// `path` as messages show it: escaped and cut; "standard input" for "-".
std::string shownPath(std::string_view path);

// What a file that is not a regular one is, from its stat mode, for the message that refuses it:
// "a folder", "a FIFO", ...; "not a regular file" for any other kind.
const char* fileTypeName(unsigned mode);

// `bytes` without a UTF-8 byte-order mark at its start.
std::string_view withoutByteOrderMark(std::string_view bytes);

}  // namespace sandbox
