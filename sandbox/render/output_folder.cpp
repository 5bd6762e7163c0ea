#include "sandbox/render/output_folder.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "sandbox/host/console_text.h"

namespace sandbox {

namespace fs = std::filesystem;

// A staged file: its temporary name, the file it replaces, its name as given to stage(), and how
// publish() put it in place (so that the step can be undone).
struct OutputFolder::Staged {
  enum class Placed { No, Renamed, Swapped, BackedUp };
  fs::path temporary;
  fs::path target;
  std::string name;
  Placed placed = Placed::No;
  fs::path backup;  // BackedUp: the old file's second name
};

namespace {

constexpr std::string_view kTemporaryMark = ".spindrel-";
constexpr std::string_view kTemporaryEnd = ".tmp";
// The longest file name the systems we run on take, in bytes.
constexpr std::size_t kMaxFileName = 255;

// Every OutputFolder's staged files, for abandonUnpublished. The lock also covers every change to
// a staged list and the whole of each publish, so that files are removed or published, never both.
std::mutex gStagedLock;
std::vector<std::vector<OutputFolder::Staged>*> gStagedLists;
int gPublishedFolders = 0;  // folders alive that have published; under gStagedLock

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

const char* fileTypeName(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFDIR:
      return "a folder";
    case S_IFCHR:
      return "a character device";
    case S_IFBLK:
      return "a block device";
    case S_IFIFO:
      return "a FIFO";
    case S_IFSOCK:
      return "a socket";
    case S_IFLNK:
      return "a symlink";
    default:
      return "not a regular file";
  }
}

bool processGone(long pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

// Writes all of `bytes` to `fd`; the first error's errno, or 0.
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

// Flushes the file system holding `folder` to disk: one call for all the files of a run, where one
// fsync per file would cost a disk round trip each. 0 or the errno.
int flushFileSystem(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = ::syncfs(fd) == 0 ? 0 : errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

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

// Puts `s` in place over its target, keeping an old file at hand for undo(); 0 or the errno.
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

// Takes back what place() did: the old file, or no file, under the final name again.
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

// Drops what place() kept for undo() once the whole run is in place.
void settle(const OutputFolder::Staged& s) {
  using Placed = OutputFolder::Staged::Placed;
  if (s.placed == Placed::Swapped) ::unlink(s.temporary.c_str());  // now the old file
  if (s.placed == Placed::BackedUp) ::unlink(s.backup.c_str());
}

cairo_status_t appendPngBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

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

Result<OutputFolder> OutputFolder::open(const std::string& folderText, const std::vector<std::string>& names,
                                        const std::string& shownAs) {
  const fs::path folder = fs::path(folderText.empty() ? "." : folderText).lexically_normal();
  const std::string name = printableText(shownAs.empty() ? std::string(".") : shownAs);
  std::error_code ec;
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode)) return Failure::badInput(fmt::format("{}: exists and is not a folder", name));
  } else if (!fs::create_directories(folder, ec) && ec) {
    return Failure{pathFailureKind(ec.value()), fmt::format("{}: cannot create the folder: {}", name, ec.message())};
  }

  // Can a file be made here at all? Found out now, not after the work.
  const fs::path probe = folder / temporaryName("probe", ::getpid());
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    const int error = errno;
    return Failure::environment(fmt::format("{}: cannot write in this folder: {}", name, std::strerror(error)));
  }
  ::close(fd);
  ::unlink(probe.c_str());

  // Litter of killed runs.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    long pid = 0;
    const std::string file = entry.path().filename().string();
    struct stat st {};
    if (isTemporaryName(file, pid) && pid != ::getpid() && processGone(pid) &&
        ::lstat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
      ::unlink(entry.path().c_str());
  }

  OutputFolder out(folder);
  out.shownAs_ = shownAs;
  for (const std::string& file : names) {
    fs::path target = folder / file;
    if (::lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
      // A symlink to a file is followed. One that leads nowhere is refused: whoever made it meant
      // something there, and replacing the link would lose it.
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
      target = fs::canonical(target, ec);
      if (ec)
        return Failure::environment(
            fmt::format("{}: cannot follow the symlink: {}", shownIn(shownAs, file), ec.message()));
    }
    if (::stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
      return Failure::badInput(fmt::format("{}: is {}, not a regular file; left as it is", shownIn(shownAs, file),
                                           fileTypeName(info.st_mode)));
    out.targets_.emplace(file, std::move(target));
  }
  return out;
}

OutputFolder::OutputFolder(fs::path folder) : folder_(std::move(folder)), staged_(new std::vector<Staged>()) {
  const std::lock_guard<std::mutex> lock(gStagedLock);
  gStagedLists.push_back(staged_.get());
}

OutputFolder::OutputFolder(OutputFolder&& other) noexcept
    : folder_(std::move(other.folder_)),
      shownAs_(std::move(other.shownAs_)),
      targets_(std::move(other.targets_)),
      staged_(std::move(other.staged_)),
      published_(other.published_) {
  other.published_ = false;
}

OutputFolder::~OutputFolder() {
  if (!staged_) return;  // moved from
  const std::lock_guard<std::mutex> lock(gStagedLock);
  for (const Staged& s : *staged_) ::unlink(s.temporary.c_str());
  if (published_) --gPublishedFolders;
  gStagedLists.erase(std::find(gStagedLists.begin(), gStagedLists.end(), staged_.get()));
}

bool OutputFolder::anyPublished() {
  const std::lock_guard<std::mutex> lock(gStagedLock);
  return gPublishedFolders > 0;
}

bool OutputFolder::abandonUnpublished() {
  gStagedLock.lock();
  if (gPublishedFolders > 0) {
    gStagedLock.unlock();
    return false;
  }
  // Kept locked: the process ends next, and no thread may stage or publish before it does.
  for (const std::vector<Staged>* list : gStagedLists)
    for (const Staged& s : *list) ::unlink(s.temporary.c_str());
  return true;
}

Result<void> OutputFolder::stage(const std::string& name, std::string_view bytes) {
  const auto found = targets_.find(name);
  if (found == targets_.end())
    return Failure::environment(fmt::format("{}: not an output of this run", shownIn(shownAs_, name)));
  const fs::path& target = found->second;
  const fs::path temporary = target.parent_path() / temporaryName(target.filename().string(), ::getpid());
  int fd = -1;
  {
    // Listed before it exists, so that abandonUnpublished never misses it.
    const std::lock_guard<std::mutex> lock(gStagedLock);
    staged_->push_back(Staged{temporary, target, name, Staged::Placed::No, {}});
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
      const int error = errno;
      staged_->pop_back();
      return Failure::environment(fmt::format("{}: cannot write: {}", shownIn(shownAs_, name), std::strerror(error)));
    }
  }
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0) ::fchmod(fd, existing.st_mode & 07777);  // keeps its permissions
  int error = writeAll(fd, bytes);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    const std::lock_guard<std::mutex> lock(gStagedLock);
    ::unlink(temporary.c_str());
    staged_->erase(
        std::find_if(staged_->begin(), staged_->end(), [&](const Staged& s) { return s.temporary == temporary; }));
    return Failure::environment(fmt::format("{}: cannot write: {}", shownIn(shownAs_, name), std::strerror(error)));
  }
  return {};
}

Result<void> OutputFolder::stagePng(const std::string& name, cairo_surface_t* surface) {
  auto png = encodePng(surface);
  if (!png) {
    Failure f = png.failure();
    f.message = fmt::format("{}: {}", shownIn(shownAs_, name), f.message);
    return f;
  }
  return stage(name, *png);
}

Result<void> OutputFolder::publish() {
  // Every byte on disk before any name changes: a crash now leaves old files or new ones, never a
  // new name on a file whose data did not make it.
  std::vector<fs::path> folders;
  for (const Staged& s : *staged_)
    if (std::find(folders.begin(), folders.end(), s.target.parent_path()) == folders.end())
      folders.push_back(s.target.parent_path());
  for (const fs::path& folder : folders)
    if (const int error = flushFileSystem(folder); error != 0)
      return Failure::environment(fmt::format("{}: cannot write: {}", shown(folder), std::strerror(error)));
  {
    const std::lock_guard<std::mutex> lock(gStagedLock);
    std::vector<Staged>& staged = *staged_;
    for (std::size_t done = 0; done < staged.size(); ++done) {
      if (const int error = place(staged[done], ::getpid()); error != 0) {
        // Back to the folder as it was, newest first; the temporary files go with the folder object.
        std::size_t stuck = 0;
        for (std::size_t i = done; i-- > 0;) stuck += undo(staged[i]) ? 0 : 1;
        std::string message =
            fmt::format("{}: cannot move into place: {}; ", shownIn(shownAs_, staged[done].name), std::strerror(error));
        message += stuck == 0 ? "the folder is as it was"
                              : fmt::format("{} of the {} files already moved could not be put back", stuck, done);
        return Failure::environment(std::move(message));
      }
    }
    for (const Staged& s : staged) settle(s);
    staged.clear();
    if (!published_) ++gPublishedFolders;
    published_ = true;
  }
  // The renames themselves reach the disk with the folder.
  for (const fs::path& folder : folders) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
  }
  return {};
}

Result<void> OutputFolder::removeOld(const std::function<bool(const std::string&)>& isOld) {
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

Result<std::string> encodePng(cairo_surface_t* surface) {
  std::string bytes;
  const cairo_status_t status = cairo_surface_write_to_png_stream(surface, appendPngBytes, &bytes);
  if (status != CAIRO_STATUS_SUCCESS)
    return Failure::environment(fmt::format("cannot encode PNG: {}", cairo_status_to_string(status)));
  return bytes;
}

}  // namespace sandbox
