#include "sandbox/files/output_folder.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>

#include "sandbox/core/input_file.h"
#include "sandbox/core/shown_text.h"
#include "sandbox/files/publish_record.h"
#include "sandbox/files/staged_file.h"

namespace sandbox {

namespace fs = std::filesystem;

namespace {

Failure ending(const std::string& shownName) {
  return Failure::environment(fmt::format("{}: not written: the process is ending", shownName));
}

std::string shown(const fs::path& path) { return printableText(path.string()); }

// `name` in `folder` as the user wrote the folder ("" for the current one).
std::string shownIn(const std::string& folder, const std::string& name) {
  if (folder.empty()) return printableText(name);
  return printableText(folder.back() == '/' ? folder + name : folder + "/" + name);
}

// ENOTDIR, EEXIST and the like: a path the user gave is in the way; the rest is the machine's.
Failure::Kind pathFailureKind(int error) {
  return error == ENOTDIR || error == EEXIST || error == ENAMETOOLONG || error == ELOOP ? Failure::Kind::BadInput
                                                                                        : Failure::Kind::Environment;
}

bool processGone(long pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

// Makes `folder` if missing, and finds out now, not after the work, whether a file can be made there.
Result<void> prepareFolder(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode)) return Failure::badInput(fmt::format("{}: exists and is not a folder", name));
  } else if (!fs::create_directories(folder, ec) && ec) {
    return Failure{pathFailureKind(ec.value()), fmt::format("{}: cannot create the folder: {}", name, ec.message())};
  }
  const fs::path probe = folder / OutputFolder::temporaryName("probe", ::getpid());
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    const int error = errno;
    return Failure::environment(fmt::format("{}: cannot write in this folder: {}", name, std::strerror(error)));
  }
  ::close(fd);
  ::unlink(probe.c_str());
  return {};
}

// Removes the temporary files that killed runs left in `folder`.
void removeLitter(const fs::path& folder) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    long pid = 0;
    const std::string file = entry.path().filename().string();
    struct stat st {};
    if (OutputFolder::isTemporaryName(file, pid) && pid != ::getpid() && processGone(pid) &&
        ::lstat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
      ::unlink(entry.path().c_str());
  }
}

// The file that output `file` of `folder` replaces: a symlink to a file is followed, and anything
// but a regular file or no file is refused.
Result<fs::path> outputTarget(const fs::path& folder, const std::string& file, const std::string& shownAs) {
  fs::path target = folder / file;
  struct stat info {};
  if (::lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    // One that leads nowhere is refused: whoever made it meant something there, and replacing the
    // link would lose it.
    if (::stat(target.c_str(), &info) != 0) {
      const int error = errno;
      std::error_code linkError;
      const fs::path leadsTo = fs::read_symlink(target, linkError);
      if (error == ENOENT)
        return Failure::badInput(fmt::format("{}: is a symlink to '{}', which does not exist; left as it is",
                                             shownIn(shownAs, file), shown(leadsTo)));
      return Failure{pathFailureKind(error),
                     fmt::format("{}: cannot follow the symlink: {}", shownIn(shownAs, file), std::strerror(error))};
    }
    std::error_code ec;
    target = fs::canonical(target, ec);
    if (ec)
      return Failure::environment(
          fmt::format("{}: cannot follow the symlink: {}", shownIn(shownAs, file), ec.message()));
  }
  if (::stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
    return Failure::badInput(fmt::format("{}: is {}, not a regular file; left as it is", shownIn(shownAs, file),
                                         fileTypeName(info.st_mode)));
  return target;
}

// Takes back the first `done` files that publish() put in place, newest first, after `staged[done]`
// failed with `error`; the failure says whether the folder is as it was. An old file that cannot be
// put back stays under the name that holds it, and the message names it.
Failure takeBack(std::vector<OutputFolder::Staged>& staged, std::size_t done, int error, const std::string& shownAs) {
  using Placed = OutputFolder::Staged::Placed;
  std::size_t stuck = 0;
  const OutputFolder::Staged* kept = nullptr;
  for (std::size_t i = done; i-- > 0;) {
    OutputFolder::Staged& s = staged[i];
    const int undoFault = injectedFault("undo", s.name);
    if (undoFault == 0 && undo(s)) continue;
    ++stuck;
    if (s.placed == Placed::Swapped || s.placed == Placed::BackedUp) {
      // The old file is under the temporary name or its backup name now: it must not go.
      s.keep = true;
      keepTemporaryFiles();
      kept = &s;
    }
    recordPublished();  // a new file stays in place
  }
  std::string message =
      fmt::format("{}: cannot move into place: {}; ", shownIn(shownAs, staged[done].name), std::strerror(error));
  if (stuck == 0) {
    message += "the folder is as it was";
  } else {
    message += fmt::format("{} of the {} files already moved could not be put back", stuck, done);
    if (kept != nullptr)
      message += fmt::format("; the old {} is kept as {}", shownIn(shownAs, kept->name),
                             shown((kept->placed == Placed::Swapped ? kept->temporary : kept->backup).filename()));
  }
  return Failure::environment(std::move(message));
}

// A streamed file is published only as it was written: the same file, holding every byte written
// to it and no other. One changed under us is kept as it is, never removed: it may be someone else's.
Result<void> checkStreamed(OutputFolder::Staged& s, const std::string& shownAs) {
  if (!s.streamed) return {};
  struct stat now {};
  const bool found = ::stat(s.temporary.c_str(), &now) == 0;
  if (found && now.st_dev == s.device && now.st_ino == s.inode && static_cast<std::uint64_t>(now.st_size) == s.written)
    return {};
  s.keep = true;
  const std::string partial = shownIn(shownAs, s.temporary.filename().string());
  if (!found || now.st_dev != s.device || now.st_ino != s.inode)
    return Failure::environment(fmt::format("{}: not published: {} was replaced or removed by another process",
                                            shownIn(shownAs, s.name), partial));
  return Failure::environment(fmt::format(
      "{}: not published: {} was changed by another process ({} bytes where {} were written); kept as it is",
      shownIn(shownAs, s.name), partial, now.st_size, s.written));
}

// The renames themselves reach the disk with their folders.
void syncFolders(const std::vector<fs::path>& folders) {
  const FileSystemCall call;
  for (const fs::path& folder : folders) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
  }
}

}  // namespace

Result<OutputFolder> OutputFolder::open(const std::string& folderText, const std::vector<std::string>& names,
                                        const std::string& shownAs) {
  const fs::path folder = fs::path(folderText.empty() ? "." : folderText).lexically_normal();
  const std::string name = printableText(shownAs.empty() ? std::string(".") : shownAs);
  const FileSystemCall call;
  if (call.refused()) return ending(name);
  if (auto ready = prepareFolder(folder, name); !ready) return ready.failure();
  removeLitter(folder);

  OutputFolder out(folder);
  out.shownAs_ = shownAs;
  for (const std::string& file : names) {
    auto target = outputTarget(folder, file, shownAs);
    if (!target) return target.failure();
    out.targets_.emplace(file, std::move(*target));
  }
  // The folders its temporary files go to, for a process that ends at once.
  std::set<fs::path> parents;
  for (const auto& [file, target] : out.targets_) parents.insert(target.parent_path());
  for (const fs::path& parent : parents) {
    const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    const int slot = claimSweepSlot(fd);
    if (slot < 0) {
      ::close(fd);  // the table is full: the next run into the folder removes what is left
      continue;
    }
    out.sweepSlots_.push_back(slot);
  }
  return out;
}
OutputFolder::OutputFolder(fs::path folder) : folder_(std::move(folder)) {}

OutputFolder::OutputFolder(OutputFolder&& other) noexcept
    : folder_(std::move(other.folder_)),
      shownAs_(std::move(other.shownAs_)),
      targets_(std::move(other.targets_)),
      staged_(std::move(other.staged_)),
      sweepSlots_(std::move(other.sweepSlots_)) {
  other.moved_ = true;
  other.staged_.clear();
  other.sweepSlots_.clear();
}

OutputFolder::~OutputFolder() {
  if (moved_) return;
  {
    const FileSystemCall call;
    for (Staged& s : staged_) {
      if (s.stream >= 0) ::close(s.stream);
      if (!s.keep) ::unlink(s.temporary.c_str());
    }
  }
  for (const int slot : sweepSlots_) releaseSweepSlot(slot);
}

Result<void> OutputFolder::stage(const std::string& name, std::string_view bytes) {
  const auto found = targets_.find(name);
  if (found == targets_.end())
    return Failure::environment(fmt::format("{}: not an output of this run", shownIn(shownAs_, name)));
  const FileSystemCall call;
  if (call.refused()) return ending(shownIn(shownAs_, name));
  const auto streamed =
      std::find_if(staged_.begin(), staged_.end(), [&](const Staged& s) { return s.name == name && s.stream >= 0; });
  if (streamed != staged_.end()) {
    int error = writeAll(streamed->stream, bytes);
    streamed->written += bytes.size();
    if (::close(streamed->stream) != 0 && error == 0) error = errno;
    streamed->stream = -1;
    if (error != 0) {
      ::unlink(streamed->temporary.c_str());
      staged_.erase(streamed);
      return Failure::environment(fmt::format("{}: cannot write: {}", shownIn(shownAs_, name), std::strerror(error)));
    }
    return {};
  }
  const fs::path& target = found->second;
  const fs::path temporary = target.parent_path() / temporaryName(target.filename().string(), ::getpid());
  // Listed before it exists, so that the destructor never misses it.
  staged_.push_back(Staged{temporary, target, name, Staged::Placed::No, {}, -1, false});
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    const int error = errno;
    staged_.pop_back();
    return Failure::environment(fmt::format("{}: cannot write: {}", shownIn(shownAs_, name), std::strerror(error)));
  }
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0) ::fchmod(fd, existing.st_mode & 07777);  // keeps its permissions
  int error = writeAll(fd, bytes);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    staged_.pop_back();
    return Failure::environment(fmt::format("{}: cannot write: {}", shownIn(shownAs_, name), std::strerror(error)));
  }
  return {};
}

Result<void> OutputFolder::startStream(const std::string& name) {
  const auto found = targets_.find(name);
  if (found == targets_.end())
    return Failure::environment(fmt::format("{}: not an output of this run", shownIn(shownAs_, name)));
  const FileSystemCall call;
  if (call.refused()) return ending(shownIn(shownAs_, name));
  const fs::path& target = found->second;
  const fs::path partial = target.parent_path() / partialName(target.filename().string(), ::getpid());
  staged_.push_back(Staged{partial, target, name, Staged::Placed::No, {}, -1, false});
  // Appending: a file cut by another process stays shorter than what was written, and is caught.
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0666);
  struct stat opened {};
  if (fd < 0 || ::fstat(fd, &opened) != 0) {
    if (fd >= 0) ::close(fd);
    const int error = errno;
    staged_.pop_back();
    return Failure::environment(fmt::format("{}: cannot write: {}", shownIn(shownAs_, name), std::strerror(error)));
  }
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0) ::fchmod(fd, existing.st_mode & 07777);
  Staged& s = staged_.back();
  s.stream = fd;
  s.streamed = true;
  s.device = opened.st_dev;
  s.inode = opened.st_ino;
  return {};
}

Result<void> OutputFolder::append(const std::string& name, std::string_view bytes) {
  const auto streamed =
      std::find_if(staged_.begin(), staged_.end(), [&](const Staged& s) { return s.name == name && s.stream >= 0; });
  if (streamed == staged_.end())
    return Failure::environment(fmt::format("{}: not being written", shownIn(shownAs_, name)));
  const FileSystemCall call;
  if (call.refused()) return ending(shownIn(shownAs_, name));
  const int error = writeAll(streamed->stream, bytes);
  streamed->written += bytes.size();
  if (error != 0)
    return Failure::environment(fmt::format("{}: cannot write: {}", shownIn(shownAs_, name), std::strerror(error)));
  return {};
}

Result<void> OutputFolder::publish() {
  for (const Staged& s : staged_)
    if (s.stream >= 0) return Failure::environment(fmt::format("{}: still being written", shownIn(shownAs_, s.name)));
  std::vector<fs::path> folders;
  for (const Staged& s : staged_)
    if (std::find(folders.begin(), folders.end(), s.target.parent_path()) == folders.end())
      folders.push_back(s.target.parent_path());
  {
    // Every byte on disk before any name changes: a crash now leaves old files or new ones, never a
    // new name on a file whose data did not make it.
    const FileSystemCall call;
    if (call.refused()) return ending(shownIn(shownAs_, "."));
    for (const fs::path& folder : folders)
      if (const int error = flushFileSystem(folder); error != 0)
        return Failure::environment(fmt::format("{}: cannot write: {}", shown(folder), std::strerror(error)));
  }
  for (Staged& s : staged_)
    if (auto same = checkStreamed(s, shownAs_); !same) return same;
  if (!beginPublishing()) return ending(shownIn(shownAs_, "."));
  std::optional<Failure> failed;
  for (std::size_t done = 0; done < staged_.size() && !failed; ++done) {
    int error = injectedFault("place", staged_[done].name);
    if (error == 0) error = place(staged_[done], ::getpid());
    // Back to the folder as it was; the temporary files go with the folder object.
    if (error != 0) failed = takeBack(staged_, done, error, shownAs_);
  }
  if (!failed) {
    const FileSystemCall call;
    for (const Staged& s : staged_) settle(s);
    staged_.clear();
    recordPublished();
  }
  endPublishing();
  if (failed) return *failed;
  syncFolders(folders);
  return {};
}
Result<void> OutputFolder::removeOld(const std::function<bool(const std::string&)>& isOld) {
  const FileSystemCall call;
  if (call.refused()) return ending(shownIn(shownAs_, "."));
  std::error_code ec;
  std::vector<fs::path> old;
  for (const auto& entry : fs::directory_iterator(folder_, ec)) {
    const std::string file = entry.path().filename().string();
    struct stat info {};
    if (targets_.count(file) == 0 && isOld(file) && ::lstat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode))
      old.push_back(entry.path());
  }
  if (ec)
    return Failure::environment(fmt::format("{}: cannot list the folder: {}", shownIn(shownAs_, "."), ec.message()));
  for (const fs::path& path : old)
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
      return Failure::environment(fmt::format("{}: cannot remove an old file: {}", shown(path), std::strerror(errno)));
  return {};
}

Result<void> writeOutputFile(const std::string& path, std::string_view bytes) {
  const fs::path file(path);
  if (!file.has_filename())
    return Failure::badInput(fmt::format("{}: names a folder, not a file", printableText(path)));
  const std::string folder = file.has_parent_path() ? file.parent_path().string() : "";
  const std::string name = file.filename().string();
  auto out = OutputFolder::open(folder, {name}, folder);
  if (!out) return out.failure();
  if (auto staged = out->stage(name, bytes); !staged) return staged;
  return out->publish();
}

}  // namespace sandbox
