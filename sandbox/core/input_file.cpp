/*
 * Reads a named file, or standard input, into memory under a byte cap. Each failure is sorted into
 * the user's to fix (BadInput) or the system's (Environment), worded as "<name>: <problem>".
 * readInputFile opens the path, uses fstat to check that it is a regular file within the cap, then
 * hands the descriptor to readAll. Standard input skips the stat checks and relies on readAll's
 * own cap. A Text read then drops a leading byte-order mark.
 */
#include "sandbox/core/input_file.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "sandbox/core/shown_text.h"

namespace sandbox {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string withArticle(std::string_view what) {
  // Only the first letter decides: "input file" gives "an input file" and "module" gives "a
  // module".
  const bool vowel = !what.empty() && std::string_view("aeiou").find(what.front()) != std::string_view::npos;
  return fmt::format("{} {}", vowel ? "an" : "a", what);
}

// A missing or misnamed path is the user's to fix; anything else the system refused is the machine's.
Failure::Kind openFailureKind(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
#if defined(ELOOP)
    case ELOOP:
#endif
      return Failure::Kind::BadInput;
    default:
      return Failure::Kind::Environment;
  }
}

Failure tooLarge(const std::string& name, std::string_view what) {
  // With the 64 MiB cap the shift prints 64.
  return Failure::badInput(
      fmt::format("{}: larger than {} MiB, the most a {} may hold", name, kMaxInputBytes >> 20, what));
}

// Reads `fd` to its end, or to one byte past the cap; with `head`, only that much.
Result<std::string> readAll(int fd, const std::string& name, std::string_view what, std::size_t head = 0) {
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    // With a head of 100000 the reads ask for 65536, then 34464, then stop at want 0; without a
    // head each read asks for a full buffer.
    const std::size_t want = head != 0 ? std::min(sizeof buffer, head - bytes.size()) : sizeof buffer;
    if (want == 0) break;
#if defined(_WIN32)
    const int got = ::_read(fd, buffer, static_cast<unsigned>(want));
#else
    const ssize_t got = ::read(fd, buffer, want);
#endif
    if (got == 0) break;
    if (got < 0) {
      // A read interrupted by a signal is retried instead of being reported.
      if (errno == EINTR) continue;
      return Failure::environment(fmt::format("{}: cannot read {}: {}", name, what, std::strerror(errno)));
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
    // The cap is checked after each append, so an endless source stops one read past the cap. A
    // head read skips this check because the head already bounds it.
    if (head == 0 && bytes.size() > kMaxInputBytes) return tooLarge(name, what);
  }
  return bytes;
}

}  // namespace

const char* fileTypeName(unsigned mode) {
  // Masking with S_IFMT keeps only the file-type bits and drops the permission bits.
  switch (mode & S_IFMT) {
    case S_IFDIR:
      return "a folder";
    case S_IFCHR:
      return "a character device";
#if defined(S_IFBLK)
    case S_IFBLK:
      return "a block device";
#endif
#if defined(S_IFIFO)
    case S_IFIFO:
      return "a FIFO";
#endif
#if defined(S_IFSOCK)
    case S_IFSOCK:
      return "a socket";
#endif
#if defined(S_IFLNK)
    case S_IFLNK:
      return "a symlink";
#endif
    default:
      return "not a regular file";
  }
}

// "a scenario file", "an input file": the thing asked for, with its article.
std::string shownPath(std::string_view path) { return path == "-" ? "standard input" : printableText(path); }

std::string_view withoutByteOrderMark(std::string_view bytes) {
  // substr copes with input shorter than the mark; such input compares unequal and comes back
  // whole.
  if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) bytes.remove_prefix(kByteOrderMark.size());
  return bytes;
}

Result<InputFile> readInputFile(const std::string& path, std::string_view what, InputText kind, bool allowStdin,
                                std::size_t headBytes) {
  InputFile file;
  // The name is worked out first so that every message below can use it; without allowStdin, "-"
  // is shown as an ordinary path.
  file.name = allowStdin ? shownPath(path) : printableText(path);
  if (path.empty()) return Failure::badInput(fmt::format("empty path given for the {}", what));
  Result<std::string> bytes = std::string();
  if (path == "-" && allowStdin) {
    // Descriptor 0 is standard input. It gets no stat check, so its size is known only from the
    // bytes read.
    bytes = readAll(0, file.name, what);
  } else {
#if defined(_WIN32)
    const int fd = ::_open(path.c_str(), _O_RDONLY | _O_BINARY);
#else
    // Non-blocking, so that a FIFO is refused instead of waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
#endif
    if (fd < 0) {
      const int error = errno;
      // A folder can fail here or pass open and be caught by fstat below; both paths give the same
      // message.
      if (error == EISDIR)
        return Failure::badInput(fmt::format("{}: is a folder, not {}", file.name, withArticle(what)));
      return Failure{openFailureKind(error),
                     fmt::format("{}: cannot open {}: {}", file.name, what, std::strerror(error))};
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
      const int error = errno;
      ::close(fd);
      return Failure::environment(fmt::format("{}: cannot read {}: {}", file.name, what, std::strerror(error)));
    }
    const bool regular = (info.st_mode & S_IFMT) == S_IFREG;
    file.size = static_cast<std::uint64_t>(info.st_size);
    // A head read accepts a regular file of any size, since only its head is read.
    if (!regular || (headBytes == 0 && file.size > kMaxInputBytes)) {
      ::close(fd);
      if (!regular) {
        if ((info.st_mode & S_IFMT) == S_IFDIR)
          return Failure::badInput(fmt::format("{}: is a folder, not {}", file.name, withArticle(what)));
        return Failure::badInput(fmt::format("{}: is {}, not a regular file; give {}", file.name,
                                             fileTypeName(info.st_mode), withArticle(what)));
      }
      return tooLarge(file.name, what);
    }
#if !defined(_WIN32)
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
#endif
    // On POSIX hosts the descriptor was switched back to blocking mode just above, so readAll
    // waits for data instead of failing with EAGAIN.
    bytes = readAll(fd, file.name, what, headBytes);
    ::close(fd);
  }
  if (!bytes) return bytes.failure();
  file.bytes = std::move(*bytes);
  // Standard input has no stat size, so its size is the number of bytes read.
  if (path == "-" && allowStdin) file.size = file.bytes.size();
  // Only Text reads drop the mark; Binary keeps every byte.
  if (kind == InputText::Text && withoutByteOrderMark(file.bytes).size() != file.bytes.size())
    file.bytes.erase(0, kByteOrderMark.size());
  return file;
}

}  // namespace sandbox
