#include "sandbox/live/module_copies.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <system_error>

#include "sandbox/core/module_file.h"
#include "sandbox/core/shown_text.h"

namespace sandbox {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCopiesPrefix = "spindrel-modules-";

// Folders of copies left by processes that were killed before they could remove theirs.
void removeStaleCopies(const fs::path& temporary) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(temporary, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kCopiesPrefix, 0) != 0) continue;
    const std::string id = name.substr(kCopiesPrefix.size());
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos || id.size() > 9) continue;
    if (kill(static_cast<pid_t>(std::stol(id)), 0) != 0 && errno == ESRCH) fs::remove_all(entry.path(), ec);
  }
}

std::error_code lastError() { return std::error_code(errno, std::generic_category()); }

// What copying a module file came to: the system's reason when it failed (reading or writing), else
// the first kModuleHeadBytes and the size, for the check of what was copied.
struct Copied {
  std::error_code error;
  bool reading = false;
  std::string head;
  std::uint64_t size = 0;
};

std::error_code writeAll(int fd, const char* bytes, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t put = ::write(fd, bytes + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return lastError();
    done += static_cast<std::size_t>(put);
  }
  return {};
}

// Our own loop rather than the library's copy, which says a full folder is an input/output error.
Copied copyFileContents(const std::string& from, const fs::path& to) {
  Copied copied;
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (in < 0 || ::fstat(in, &info) != 0) {
    copied.error = lastError();
    copied.reading = true;
    if (in >= 0) ::close(in);
    return copied;
  }
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, info.st_mode & 0777);
  if (out < 0) {
    copied.error = lastError();
    ::close(in);
    return copied;
  }
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      copied.error = lastError();
      copied.reading = true;
    }
    if (got <= 0) break;
    const auto n = static_cast<std::size_t>(got);
    if (copied.head.size() < kModuleHeadBytes)
      copied.head.append(buffer, std::min(n, kModuleHeadBytes - copied.head.size()));
    copied.size += n;
    if ((copied.error = writeAll(out, buffer, n))) break;
  }
  ::close(in);
  if (::close(out) != 0 && !copied.error) copied.error = lastError();
  return copied;
}

}  // namespace

FileStamp stampOf(const std::string& path) {
  std::error_code ec;
  FileStamp stamp;
  if (!fs::is_regular_file(fs::status(path, ec)) || ec) return stamp;
  stamp.size = fs::file_size(path, ec);
  if (!ec) stamp.modified = fs::last_write_time(path, ec);
  stamp.exists = !ec;
  return stamp.exists ? stamp : FileStamp{};
}

Result<std::unique_ptr<ModuleCopies>> ModuleCopies::create() {
  std::error_code ec;
  const fs::path temporary = fs::temp_directory_path(ec);
  if (ec) return Failure::environment(fmt::format("no temporary folder for module copies: {}", ec.message()));
  removeStaleCopies(temporary);
  // A folder of this name is left only by a process of this id that has ended: it is ours to reuse.
  const fs::path folder = temporary / fmt::format("{}{}", kCopiesPrefix, ::getpid());
  fs::remove_all(folder, ec);
  if (!fs::create_directory(folder, ec) || ec)
    return Failure::environment(fmt::format("{}: cannot make the folder for module copies: {}",
                                            printableText(folder.string()), ec ? ec.message() : "it exists"));
  // The loader maps no code from a noexec mount: said now rather than as a loader error later.
  struct statvfs fileSystem {};
  if (::statvfs(folder.c_str(), &fileSystem) == 0 && (fileSystem.f_flag & ST_NOEXEC) != 0) {
    fs::remove_all(folder, ec);
    return Failure::environment(fmt::format(
        "{}: the temporary folder for module copies is on a noexec mount, where no module can be loaded; set "
        "TMPDIR to a folder on another file system",
        printableText(temporary.string())));
  }
  return std::unique_ptr<ModuleCopies>(new ModuleCopies(folder));
}

ModuleCopies::~ModuleCopies() {
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

Result<std::pair<std::string, FileStamp>> ModuleCopies::copy(const std::string& path) {
  const FileStamp before = stampOf(path);
  if (!before.exists) return Failure::badInput(fmt::format("{}: no such module file", printableText(path)));
  // Numbered, so that the system loader never takes a new copy for one it still has open.
  const fs::path target = folder_ / fmt::format("{}-{}", ++copies_, fs::path(path).filename().string());
  const Copied copied = copyFileContents(path, target);
  auto refuse = [&](Failure failure) {
    std::error_code ignored;
    fs::remove(target, ignored);
    return failure;
  };
  const std::string shown = printableText(path);
  if (copied.error && copied.reading)
    return refuse(Failure::badInput(fmt::format("{}: cannot read the module: {}", shown, copied.error.message())));
  if (copied.error == std::errc::no_space_on_device)
    return refuse(Failure::environment(fmt::format(
        "{}: cannot copy the module into the temporary folder {}: no space left; free some or set TMPDIR to a "
        "folder with room",
        shown, printableText(folder_.parent_path().string()))));
  if (copied.error)
    return refuse(Failure::environment(fmt::format("{}: cannot copy the module into the temporary folder {}: {}", shown,
                                                   printableText(folder_.string()), copied.error.message())));
  if (stampOf(path) != before)
    return refuse(Failure::badInput(fmt::format("{}: the module file changed while it was copied", shown)));
  // The bytes copied are the ones checked: the copy is what the loader opens.
  if (auto problem = moduleFileProblem(copied.head, copied.size, nativeModuleFormat()))
    return refuse(Failure::badInput(fmt::format("{}: not a module this host can load: {}", shown, *problem)));
  return std::pair{target.string(), before};
}

}  // namespace sandbox
