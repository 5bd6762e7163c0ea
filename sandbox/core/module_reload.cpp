#include "sandbox/core/module_reload.h"

#include <fmt/format.h>

#include <string_view>
#include <system_error>

#if defined(_WIN32)
#include <process.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "sandbox/core/shown_text.h"

namespace sandbox {
namespace fs = std::filesystem;

namespace {

long processId() {
#if defined(_WIN32)
  return _getpid();
#else
  return static_cast<long>(getpid());
#endif
}

constexpr std::string_view kCopiesPrefix = "spindrel-modules-";

// Folders of copies left by processes that were killed before they could remove theirs.
void removeStaleCopies(const fs::path& temporary) {
#if !defined(_WIN32)
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(temporary, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kCopiesPrefix, 0) != 0) continue;
    const std::string id = name.substr(kCopiesPrefix.size());
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos || id.size() > 9) continue;
    if (kill(static_cast<pid_t>(std::stol(id)), 0) != 0 && errno == ESRCH) fs::remove_all(entry.path(), ec);
  }
#else
  (void)temporary;
#endif
}

void removeFile(const std::string& path) {
  std::error_code ignored;
  if (!path.empty()) fs::remove(path, ignored);
}

// Copies the file at `from` to a new file `to`; the system's reason when it cannot. The library's
// copy reports a full folder as an input/output error, which would hide the cause from the player.
std::error_code copyFileContents(const std::string& from, const fs::path& to) {
#if defined(_WIN32)
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  return ec;
#else
  auto failed = [] { return std::error_code(errno, std::generic_category()); };
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return failed();
  struct stat info {};
  if (::fstat(in, &info) != 0) {
    const std::error_code ec = failed();
    ::close(in);
    return ec;
  }
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, info.st_mode & 0777);
  if (out < 0) {
    const std::error_code ec = failed();
    ::close(in);
    return ec;
  }
  std::error_code ec;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) ec = failed();
      break;
    }
    for (ssize_t done = 0; done < got && !ec;) {
      const ssize_t put = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0)
        ec = failed();
      else
        done += put;
    }
    if (ec) break;
  }
  ::close(in);
  if (::close(out) != 0 && !ec) ec = failed();
  return ec;
#endif
}

}  // namespace

FileStamp stampOf(const std::string& path) {
  std::error_code ec;
  FileStamp stamp;
  const auto status = fs::status(path, ec);
  if (ec || !fs::is_regular_file(status)) return stamp;
  stamp.size = fs::file_size(path, ec);
  if (ec) return FileStamp{};
  stamp.modified = fs::last_write_time(path, ec);
  if (ec) return FileStamp{};
  stamp.exists = true;
  return stamp;
}

Result<std::unique_ptr<ModuleCopies>> ModuleCopies::create() {
  std::error_code ec;
  const fs::path temporary = fs::temp_directory_path(ec);
  if (ec) return Failure::environment(fmt::format("no temporary folder for module copies: {}", ec.message()));
  // A folder of this name is left only by a process of this id that has ended: it is ours to reuse.
  removeStaleCopies(temporary);
  const fs::path folder = temporary / fmt::format("{}{}", kCopiesPrefix, processId());
  fs::remove_all(folder, ec);
  if (!fs::create_directory(folder, ec) || ec)
    return Failure::environment(fmt::format("{}: cannot make the folder for module copies: {}",
                                            printableText(folder.string()), ec ? ec.message() : "it exists"));
#if !defined(_WIN32)
  // The system loader maps no code from a noexec mount; said now rather than as a loader error later.
  struct statvfs fileSystem {};
  if (::statvfs(folder.c_str(), &fileSystem) == 0 && (fileSystem.f_flag & ST_NOEXEC) != 0) {
    fs::remove_all(folder, ec);
    return Failure::environment(fmt::format(
        "{}: the temporary folder for module copies is on a noexec mount, where no module can be loaded; set "
        "TMPDIR to a folder on another file system",
        printableText(temporary.string())));
  }
#endif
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
  if (const std::error_code ec = copyFileContents(path, target)) {
    removeFile(target.string());
    if (ec == std::errc::no_space_on_device)
      return Failure::environment(fmt::format(
          "{}: cannot copy the module into the temporary folder {}: no space left; free some or set TMPDIR to a "
          "folder with room",
          printableText(path), printableText(folder_.parent_path().string())));
    return Failure::environment(fmt::format("{}: cannot copy the module to {}: {}", printableText(path),
                                            printableText(target.string()), ec.message()));
  }
  if (stampOf(path) != before) {
    removeFile(target.string());
    return Failure::badInput(fmt::format("{}: the module file changed while it was copied", printableText(path)));
  }
  return std::pair{target.string(), before};
}

}  // namespace sandbox
