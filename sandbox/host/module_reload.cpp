/*
 * Loads modules from copies rather than from the original files. Each copy is made in a folder
 * named after this process's id in the system's temporary folder. create() clears folders left by
 * ended processes and resets its own. copy() numbers each copy and checks that the source did not
 * change while it was copied. The destructor removes the whole folder.
 */
#include "sandbox/host/module_reload.h"

#include <fmt/format.h>

#include <string_view>
#include <system_error>

#if defined(_WIN32)
#include <process.h>
#else
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "sandbox/host/console_text.h"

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
    // Only names whose suffix is a plain number of up to 9 digits are taken as a process id.
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos || id.size() > 9) continue;
    // ESRCH means no such process exists, so the folder is removed. Any other failure, such as
    // EPERM for a live process of another user, keeps it.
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

}  // namespace

FileStamp stampOf(const std::string& path) {
  std::error_code ec;
  FileStamp stamp;
  const auto status = fs::status(path, ec);
  // A missing path, a non-regular file, or any error reading size or time yields a stamp with
  // exists false.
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
  // A folder with this id can only be left by an ended process whose id was reused, so it is
  // cleared before use. create_directory returning false without an error means something else
  // holds the name.
  fs::remove_all(folder, ec);
  if (!fs::create_directory(folder, ec) || ec)
    return Failure::environment(fmt::format("{}: cannot make the folder for module copies: {}",
                                            printableText(folder.string()), ec ? ec.message() : "it exists"));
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
  std::error_code ec;
  // Numbering makes a clash unlikely; overwriting covers one left in place anyway.
  fs::copy_file(path, target, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    removeFile(target.string());
    return Failure::environment(fmt::format("{}: cannot copy the module to {}: {}", printableText(path),
                                            printableText(target.string()), ec.message()));
  }
  // Size and modification time are compared after the copy. If either moved, the copy may mix two
  // versions, so it is dropped.
  if (stampOf(path) != before) {
    removeFile(target.string());
    return Failure::badInput(fmt::format("{}: the module file changed while it was copied", printableText(path)));
  }
  // The stamp taken before the copy is returned, which describes the bytes the copy was checked
  // against.
  return std::pair{target.string(), before};
}

}  // namespace sandbox
