#include "sandbox/files/staged_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace sandbox {

namespace fs = std::filesystem;

namespace {

std::uint64_t nameHash(std::string_view text) {  // FNV-1a, 64 bits
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return hash;
}

// Swaps two names in one step; false with errno set when it fails or the file system cannot.
bool swapNames(const fs::path& a, const fs::path& b) {
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

bool swapUnsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// Copies the file `from` to the new file `to`, with its permissions; 0 or the errno.
int copyFile(const fs::path& from, const fs::path& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  struct stat info {};
  ::fstat(in, &info);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, info.st_mode & 07777);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    return error;
  }
  int error = 0;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) error = errno;
      break;
    }
    if ((error = writeAll(out, std::string_view(buffer, static_cast<std::size_t>(got)))) != 0) break;
  }
  if (::close(out) != 0 && error == 0) error = errno;
  ::close(in);
  if (error != 0) ::unlink(to.c_str());
  return error;
}

}  // namespace

int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

int flushFileSystem(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = ::syncfs(fd) == 0 ? 0 : errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

int place(OutputFolder::Staged& s, long pid) {
  using Placed = OutputFolder::Staged::Placed;
  struct stat info {};
  if (::lstat(s.target.c_str(), &info) == 0) {
    // Something else took the name since the folder was checked: it stays as it is.
    if (!S_ISREG(info.st_mode)) return S_ISDIR(info.st_mode) ? EISDIR : EEXIST;
    // The old file takes the temporary name: the final name never goes missing.
    if (swapNames(s.temporary, s.target)) {
      s.placed = Placed::Swapped;
      return 0;
    }
    if (!swapUnsupported(errno) && errno != ENOENT) return errno;
    if (errno != ENOENT) {
      // A file system that cannot swap: a second name for the old file, or a copy of it.
      s.backup = s.target.parent_path() / OutputFolder::temporaryName(s.target.filename().string() + "~old", pid);
      if (::link(s.target.c_str(), s.backup.c_str()) != 0)
        if (const int error = copyFile(s.target, s.backup); error != 0) return error;
      if (::rename(s.temporary.c_str(), s.target.c_str()) != 0) {
        const int error = errno;
        ::unlink(s.backup.c_str());
        return error;
      }
      s.placed = Placed::BackedUp;
      return 0;
    }
  }
  if (::rename(s.temporary.c_str(), s.target.c_str()) != 0) return errno;
  s.placed = Placed::Renamed;
  return 0;
}

bool undo(OutputFolder::Staged& s) {
  using Placed = OutputFolder::Staged::Placed;
  bool done = true;
  switch (s.placed) {
    case Placed::No:
      break;
    case Placed::Renamed:
      done = ::rename(s.target.c_str(), s.temporary.c_str()) == 0;
      break;
    case Placed::Swapped:
      done = swapNames(s.temporary, s.target);
      break;
    case Placed::BackedUp:
      done = ::rename(s.backup.c_str(), s.target.c_str()) == 0;
      break;
  }
  if (done) s.placed = Placed::No;
  return done;
}

void settle(const OutputFolder::Staged& s) {
  using Placed = OutputFolder::Staged::Placed;
  if (s.placed == Placed::Swapped) ::unlink(s.temporary.c_str());  // now the old file
  if (s.placed == Placed::BackedUp) ::unlink(s.backup.c_str());
}

std::string OutputFolder::temporaryName(const std::string& name, long pid) {
  const std::string end = fmt::format("{}{}{}", kTemporaryMark, pid, kTemporaryEnd);
  if (1 + name.size() + end.size() <= kMaxFileName) return "." + name + end;
  // Too long: the name's head and a hash of the whole name, so that names alike at their start
  // still get temporary names of their own. The process id stays whole: it finds stale files.
  const std::string hash = fmt::format("~{:016x}", nameHash(name));
  return "." + name.substr(0, kMaxFileName - 1 - hash.size() - end.size()) + hash + end;
}

bool OutputFolder::isTemporaryName(const std::string& fileName, long& pid) {
  if (fileName.size() < 2 || fileName[0] != '.' || fileName.size() < kTemporaryEnd.size() ||
      fileName.compare(fileName.size() - kTemporaryEnd.size(), kTemporaryEnd.size(), kTemporaryEnd) != 0)
    return false;
  const std::size_t mark = fileName.rfind(kTemporaryMark);
  if (mark == std::string::npos || mark == 0) return false;
  const std::string digits = fileName.substr(mark + kTemporaryMark.size(),
                                             fileName.size() - kTemporaryEnd.size() - mark - kTemporaryMark.size());
  if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  pid = std::stol(digits);
  return true;
}

std::string OutputFolder::partialName(const std::string& name, long pid) {
  std::string partial = temporaryName(name, pid);
  return partial.replace(partial.size() - kTemporaryEnd.size(), kTemporaryEnd.size(), kPartialEnd);
}

}  // namespace sandbox
