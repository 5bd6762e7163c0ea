/*
 * Writes a run's output files into one folder so that they appear together or not at all. open
 * checks the folder and resolves each allowed name to its target. Calling stage, or startStream
 * followed by append, writes each file under a hidden per-process temporary name. publish then
 * renames every one into place, keeping a second name for each old file until all succeed and
 * putting them back if one fails. Process-wide atomics record whether anything was published,
 * whether publishing is under way and how many .tmp files exist, for a signal handler to read. A
 * test seam can make the place and undo steps fail on demand.
 */
#include "sandbox/files/output_folder.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>

#include "sandbox/core/input_file.h"
#include "sandbox/core/shown_text.h"

namespace sandbox {

namespace fs = std::filesystem;

namespace {

// Read by a signal handler for the stop line.
std::atomic<bool> gPublished{false};
// True only while publish is moving files into place.
std::atomic<bool> gPublishing{false};
// Streamed .partial files are never counted here.
std::atomic<int> gTemporaries{0};  // ".tmp" files of this process that exist
// Set only by setFaultSeamForTests; while null, every step runs for real.
std::atomic<OutputFolder::FaultSeam> gFaultSeam{nullptr};

int injectedFault(std::string_view step, const std::string& name) {
  const OutputFolder::FaultSeam seam = gFaultSeam.load();
  // A nonzero result is used as the errno of the step.
  return seam != nullptr ? seam(step, name) : 0;
}

// A path the user gave that is in the way is bad input; the rest is the machine's.
Failure::Kind pathFailureKind(int error) {
  // Example: a file standing where a folder should be gives ENOTDIR, bad input; EACCES or ENOSPC
  // are Environment.
  return error == ENOTDIR || error == EEXIST || error == ENAMETOOLONG || error == ELOOP ? Failure::Kind::BadInput
                                                                                        : Failure::Kind::Environment;
}

Failure cannotWrite(const std::string& shown, int error) {
  return Failure::environment(fmt::format("{}: cannot write: {}", shown, std::strerror(error)));
}

// ".<name>.spindrel-<pid><end>" within the 255 bytes a file name may have: a longer name keeps its
// head and a hash of the whole (FNV-1a), so that names alike at their start still differ.
std::string decoratedName(const std::string& name, long pid, std::string_view end) {
  const std::string tail = fmt::format(".spindrel-{}{}", pid, end);
  // The dot, name and tail must fit in 255 bytes. Example: a 200-byte name with the tail
  // ".spindrel-1234.tmp" (18 bytes) gives 219 and is used unchanged.
  if (1 + name.size() + tail.size() <= 255) return "." + name + tail;
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  const std::string mark = fmt::format("~{:016x}", hash);
  // The head is cut so that the dot, head, 17-byte mark and tail come to exactly 255 bytes.
  return "." + name.substr(0, 255 - 1 - mark.size() - tail.size()) + mark + tail;
}

void removeTemporary(const fs::path& path) {
  // Counts down only when this call really removed the file.
  if (::unlink(path.c_str()) == 0) gTemporaries.fetch_sub(1);
}

int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    // A write interrupted by a signal is retried, and a short write continues from where it
    // stopped.
    if (written < 0 && errno != EINTR) return errno;
    if (written > 0) bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

void syncFolder(const fs::path& folder) {
  // Errors are ignored here, because the renames have already happened.
  if (const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// Makes `folder` if missing, and finds out now, not after the work, whether a file can be made there.
Result<void> prepareFolder(const fs::path& folder, const std::string& shown) {
  struct stat info {};
  std::error_code ec;
  // A non-folder already at the path is reported as bad input before any attempt to create the
  // folder.
  if (::stat(folder.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
    return Failure::badInput(fmt::format("{}: exists and is not a folder", shown));
  // create_directories returns false with no error when the folder already exists, and that case
  // is accepted.
  if (!fs::create_directories(folder, ec) && ec)
    return Failure{pathFailureKind(ec.value()), fmt::format("{}: cannot create the folder: {}", shown, ec.message())};
  const fs::path probe = folder / OutputFolder::temporaryName("probe", ::getpid());
  // O_EXCL with O_NOFOLLOW makes the probe a new file, never an existing one or the target of a
  // symlink.
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return Failure::environment(fmt::format("{}: cannot write in this folder: {}", shown, std::strerror(errno)));
  ::close(fd);
  ::unlink(probe.c_str());
  // The temporary files of runs that ended without removing them (never a partial file).
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    long pid = 0;
    // Removed only when the name carries another process's pid, kill reports no such process, and
    // the entry is a regular file, not a symlink. The .partial files never match the name test.
    if (OutputFolder::isTemporaryName(entry.path().filename().string(), pid) && pid != ::getpid() &&
        ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH && entry.is_regular_file(ec) && !entry.is_symlink(ec))
      ::unlink(entry.path().c_str());
  }
  return {};
}

// The file an output replaces: a symlink to a file is followed, and anything but a regular file or
// no file is refused.
Result<fs::path> outputTarget(const fs::path& folder, const std::string& file, const std::string& shown) {
  fs::path target = folder / file;
  std::error_code ec;
  // canonical resolves the whole chain, so the file replaced is the one the link leads to and the
  // link itself stays.
  if (fs::is_symlink(target, ec)) {
    // One that leads nowhere is refused: whoever made it meant something there.
    const fs::path leadsTo = fs::read_symlink(target, ec);
    target = fs::canonical(target, ec);
    if (ec == std::errc::no_such_file_or_directory)
      return Failure::badInput(fmt::format("{}: is a symlink to '{}', which does not exist; left as it is", shown,
                                           printableText(leadsTo.string())));
    if (ec)
      return Failure{pathFailureKind(ec.value()),
                     fmt::format("{}: cannot follow the symlink: {}", shown, ec.message())};
  }
  struct stat info {};
  // A missing target passes, since stat fails; the file will be created.
  if (::stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
    return Failure::badInput(
        fmt::format("{}: is {}, not a regular file; left as it is", shown, fileTypeName(info.st_mode)));
  return target;
}

}  // namespace

Result<OutputFolder> OutputFolder::open(const std::string& folderText, const std::vector<std::string>& names,
                                        const std::string& shownAs) {
  // Empty folder text means the working folder; lexically_normal tidies the path without touching
  // the disk.
  const fs::path folder = fs::path(folderText.empty() ? "." : folderText).lexically_normal();
  if (auto ready = prepareFolder(folder, printableText(shownAs.empty() ? std::string(".") : shownAs)); !ready)
    return ready.failure();
  OutputFolder out(folder, shownAs);
  for (const std::string& file : names) {
    // Every name is checked before anything is written, so a refused name stops the run with
    // nothing staged.
    auto target = outputTarget(folder, file, out.shown(file));
    if (!target) return target.failure();
    out.targets_.emplace(file, std::move(*target));
  }
  return out;
}

OutputFolder::OutputFolder(fs::path folder, std::string shownAs)
    : folder_(std::move(folder)), shownAs_(std::move(shownAs)) {}

OutputFolder::~OutputFolder() {
  for (const Staged& s : staged_) {  // none once moved from
    if (s.stream >= 0) ::close(s.stream);
    // Unpublished files are removed: a .tmp always, and a .partial unless unchanged marked it kept
    // because another process may have put it there.
    if (s.streamed && !s.keep) ::unlink(s.temporary.c_str());
    if (!s.streamed) removeTemporary(s.temporary);
  }
}

std::string OutputFolder::shown(const std::string& name) const {
  if (shownAs_.empty()) return printableText(name);
  // Joins with one slash, adding none when shownAs already ends in one.
  return printableText(shownAs_.back() == '/' ? shownAs_ + name : shownAs_ + "/" + name);
}

Result<void> OutputFolder::create(const std::string& name, bool streamed) {
  const auto found = targets_.find(name);
  // Only names given to open can be written, since only they have a checked target.
  if (found == targets_.end()) return Failure::environment(fmt::format("{}: not an output of this run", shown(name)));
  Staged s;
  s.target = found->second;
  s.name = name;
  s.streamed = streamed;
  s.temporary =
      s.target.parent_path() / decoratedName(s.target.filename().string(), ::getpid(), streamed ? ".partial" : ".tmp");
  // Counted before the file is made, and taken back below if making it fails.
  if (!streamed) gTemporaries.fetch_add(1);
  // A stream appends: a file cut by another process stays shorter than what was written to it.
  s.stream = ::open(s.temporary.c_str(),
                    O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | (streamed ? O_APPEND : 0), 0666);
  struct stat info {};
  if (s.stream < 0 || ::fstat(s.stream, &info) != 0) {
    const int error = errno;
    if (!streamed) gTemporaries.fetch_sub(1);
    if (s.stream >= 0) {
      ::close(s.stream);
      ::unlink(s.temporary.c_str());
    }
    return cannotWrite(shown(name), error);
  }
  // Device and inode identify this file, so unchanged can tell whether another file took its name.
  s.device = info.st_dev;
  s.inode = info.st_ino;
  // Applies only when a target already exists; a new output keeps the mode that 0666 and the umask
  // give.
  if (::stat(s.target.c_str(), &info) == 0) ::fchmod(s.stream, info.st_mode & 07777);  // keeps its permissions
  staged_.push_back(std::move(s));
  return {};
}

OutputFolder::Staged* OutputFolder::streaming(const std::string& name) {
  for (Staged& s : staged_)
    if (s.name == name && s.stream >= 0) return &s;
  return nullptr;
}

Result<void> OutputFolder::stage(const std::string& name, std::string_view bytes) {
  // On a name with no open file this makes a .tmp. On an open stream it writes the last bytes and
  // closes it.
  if (streaming(name) == nullptr)
    if (auto made = create(name, false); !made) return made;
  Staged& s = *streaming(name);
  int error = writeAll(s.stream, bytes);
  if (error == 0 && ::fsync(s.stream) != 0 && errno != EINVAL) error = errno;  // EINVAL: nothing to flush
  if (::close(s.stream) != 0 && error == 0) error = errno;
  s.stream = -1;
  // The total is added even on failure, but the entry is then dropped anyway.
  s.written += bytes.size();
  if (error == 0) return {};
  if (s.streamed)
    ::unlink(s.temporary.c_str());
  else
    removeTemporary(s.temporary);
  // s refers into staged_, so its index is its offset from data().
  staged_.erase(staged_.begin() + (&s - staged_.data()));
  return cannotWrite(shown(name), error);
}

Result<void> OutputFolder::startStream(const std::string& name) { return create(name, true); }

Result<void> OutputFolder::append(const std::string& name, std::string_view bytes) {
  Staged* s = streaming(name);
  if (s == nullptr) return Failure::environment(fmt::format("{}: not being written", shown(name)));
  // Counted before writing; unchanged later compares this total with the file's size.
  s->written += bytes.size();
  if (const int error = writeAll(s->stream, bytes); error != 0) return cannotWrite(shown(name), error);
  return {};
}

// A streamed file is published only as it was written: the same file, every byte and no other.
Result<void> OutputFolder::unchanged(Staged& s) {
  struct stat now {};
  const bool same = ::stat(s.temporary.c_str(), &now) == 0 && now.st_dev == s.device && now.st_ino == s.inode;
  // A .tmp passes unchecked. A stream passes only if the same file holds exactly the bytes
  // counted: 100 written but 60 on disk is refused.
  if (!s.streamed || (same && static_cast<std::uint64_t>(now.st_size) == s.written)) return {};
  s.keep = true;  // whatever is there now may be someone else's
  const std::string start = fmt::format("{}: not published: {}", shown(s.name), shown(s.temporary.filename().string()));
  if (!same) return Failure::environment(start + " was replaced or removed by another process");
  return Failure::environment(
      fmt::format("{} was changed by another process ({} bytes where {} were written); kept as it is", start,
                  now.st_size, s.written));
}

Result<void> OutputFolder::publish() {
  for (Staged& s : staged_) {
    // Every file must be closed before any is moved, so one open stream stops the whole publish.
    if (s.stream >= 0) return Failure::environment(fmt::format("{}: still being written", shown(s.name)));
    if (auto same = unchanged(s); !same) return same;
  }
  gPublishing.store(true);
  std::optional<Failure> failed;
  // Stops at the first file that fails; takeBack undoes the ones placed before it.
  for (std::size_t done = 0; done < staged_.size() && !failed; ++done)
    if (const int error = place(staged_[done]); error != 0) failed = takeBack(done, error);
  if (!failed) {
    std::set<fs::path> folders;
    for (const Staged& s : staged_) {
      // Backups are removed only once every file is in place, so on failure each old file stays
      // reachable.
      if (!s.backup.empty()) ::unlink(s.backup.c_str());
      folders.insert(s.target.parent_path());
    }
    for (const fs::path& folder : folders) syncFolder(folder);  // the renames reach the disk
    // Nothing is left for the destructor to remove.
    staged_.clear();
    gPublished.store(true);
  }
  gPublishing.store(false);
  if (failed) return *failed;
  return {};
}

int OutputFolder::place(Staged& s) {
  if (const int error = injectedFault("place", s.name); error != 0) return error;
  struct stat info {};
  if (::lstat(s.target.c_str(), &info) == 0) {
    // Something else took the name since the folder was checked: it stays as it is.
    if (!S_ISREG(info.st_mode)) return S_ISDIR(info.st_mode) ? EISDIR : EEXIST;
    // The old file keeps a second name (a copy where links are refused) until the run is in place.
    s.backup = s.target.parent_path() / decoratedName(s.target.filename().string(), ::getpid(), ".old");
    ::unlink(s.backup.c_str());
    std::error_code ec;
    // A hard link needs no copy; where links are refused, copy_file makes the backup, and its
    // error is the one returned.
    if (::link(s.target.c_str(), s.backup.c_str()) != 0 && !fs::copy_file(s.target, s.backup, ec)) {
      s.backup.clear();
      return ec.value();
    }
  }
  // rename replaces the target in one step, so readers see either the old file or the new one.
  if (::rename(s.temporary.c_str(), s.target.c_str()) != 0) {
    const int error = errno;
    ::unlink(s.backup.c_str());
    s.backup.clear();
    return error;
  }
  // Streamed files were never counted, so only a .tmp lowers the count.
  if (!s.streamed) gTemporaries.fetch_sub(1);
  return 0;
}

// Takes back the `done` files already moved, newest first. An old file that cannot be put back stays
// under its second name, which the line gives.
Failure OutputFolder::takeBack(std::size_t done, int error) {
  std::size_t stuck = 0;
  const Staged* kept = nullptr;
  // i runs from done-1 down to 0, so the newest file placed is undone first.
  for (std::size_t i = done; i-- > 0;) {
    Staged& s = staged_[i];
    // A file with no backup was new and is removed. One with a backup has its old file renamed
    // back over it.
    if (injectedFault("undo", s.name) == 0 &&
        (s.backup.empty() ? ::unlink(s.target.c_str()) : ::rename(s.backup.c_str(), s.target.c_str())) == 0) {
      s.backup.clear();
      continue;
    }
    ++stuck;
    gPublished.store(true);  // a new file stays in place
    // The walk goes backwards, so the file named in the message is the lowest-indexed stuck file
    // that has a backup.
    if (!s.backup.empty()) kept = &s;
  }
  std::string message =
      fmt::format("{}: cannot move into place: {}; ", shown(staged_[done].name), std::strerror(error));
  if (stuck == 0) return Failure::environment(message + "the folder is as it was");
  message += fmt::format("{} of the {} files already moved could not be put back", stuck, done);
  if (kept != nullptr)
    message +=
        fmt::format("; the old {} is kept as {}", shown(kept->name), printableText(kept->backup.filename().string()));
  return Failure::environment(std::move(message));
}

// Lists the folder first and removes afterwards, so deleting never disturbs the walk. This run's
// own names, symlinks and anything but regular files are skipped.
Result<void> OutputFolder::removeOld(const std::function<bool(const std::string&)>& isOld) {
  std::error_code ec, ignored;
  std::vector<fs::path> old;
  for (const auto& entry : fs::directory_iterator(folder_, ec))
    if (const std::string file = entry.path().filename().string();
        targets_.count(file) == 0 && isOld(file) && entry.is_regular_file(ignored) && !entry.is_symlink(ignored))
      old.push_back(entry.path());
  // A listing error stops the call before anything is removed.
  if (ec) return Failure::environment(fmt::format("{}: cannot list the folder: {}", shown("."), ec.message()));
  // A file already gone counts as removed.
  for (const fs::path& path : old)
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
      return Failure::environment(
          fmt::format("{}: cannot remove an old file: {}", printableText(path.string()), std::strerror(errno)));
  return {};
}

std::string OutputFolder::temporaryName(const std::string& name, long pid) { return decoratedName(name, pid, ".tmp"); }

std::string OutputFolder::partialName(const std::string& name, long pid) {
  return decoratedName(name, pid, ".partial");
}

bool OutputFolder::isTemporaryName(const std::string& fileName, long& pid) {
  constexpr std::string_view kMark = ".spindrel-", kEnd = ".tmp";
  const std::size_t mark = fileName.rfind(kMark);
  // The name must start with a dot, hold the mark after that dot and end in .tmp, so .partial
  // names never match.
  if (fileName[0] != '.' || mark == std::string::npos || mark == 0 || !fileName.ends_with(kEnd)) return false;
  // Example: ".out.png.spindrel-4321.tmp" gives the digits "4321".
  const std::string digits = fileName.substr(mark + kMark.size(), fileName.size() - kEnd.size() - mark - kMark.size());
  // Only a non-empty run of at most ten digits, and nothing else, is taken as a pid.
  if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  pid = std::stol(digits);
  return true;
}

bool OutputFolder::published() noexcept { return gPublished.load(); }
bool OutputFolder::publishing() noexcept { return gPublishing.load(); }
bool OutputFolder::holdsTemporaryFiles() noexcept { return gTemporaries.load() > 0; }
void OutputFolder::setFaultSeamForTests(FaultSeam seam) { gFaultSeam.store(seam); }

Result<void> writeOutputFile(const std::string& path, std::string_view bytes) {
  const fs::path file(path);
  // A path ending in a slash has no file name.
  if (!file.has_filename())
    return Failure::badInput(fmt::format("{}: names a folder, not a file", printableText(path)));
  // A bare file name goes to the working folder, since open reads empty text as ".".
  const std::string folder = file.has_parent_path() ? file.parent_path().string() : "";
  // The folder text is passed as shownAs too, so messages show the path as the user wrote it.
  auto out = OutputFolder::open(folder, {file.filename().string()}, folder);
  if (!out) return out.failure();
  if (auto staged = out->stage(file.filename().string(), bytes); !staged) return staged;
  return out->publish();
}

}  // namespace sandbox
