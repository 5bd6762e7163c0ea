#include "sandbox/files/output_folder.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>

#include "sandbox/core/console_text.h"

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
  fs::path backup;    // BackedUp: the old file's second name
  int stream = -1;    // a streamed file still being written: its descriptor
  bool keep = false;  // an undo failed: the temporary name (or backup) holds the old file
};

namespace {

constexpr std::string_view kTemporaryMark = ".spindrel-";
constexpr std::string_view kTemporaryEnd = ".tmp";
constexpr std::string_view kPartialEnd = ".partial";
// The longest file name the systems we run on take, in bytes.
constexpr std::size_t kMaxFileName = 255;

// The process's side of every folder, all of it read by endAtOnce from a signal handler: lock-free
// atomics only. The gate orders publishing against ending at once: a publish moves it from open to
// publishing and back, an end at once from open to closed for good.
enum Gate : int { kGateOpen, kGatePublishing, kGateClosed };
std::atomic<int> gGate{kGateOpen};
std::atomic<int> gBusy{0};                  // file system calls on output folders in progress
std::atomic<bool> gPublished{false};        // set inside publish(), never cleared
std::atomic<bool> gKeepTemporaries{false};  // a temporary name holds an old file
constexpr int kSweepSlots = 64;
std::atomic<int> gSweepFolders[kSweepSlots];  // descriptor + 1 of a folder to sweep; 0: free
std::atomic<OutputFolder::FaultSeam> gFaultSeam{nullptr};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// A file system call on an output folder: endAtOnce leaves the folders alone while one is in
// progress, as it may be blocked on that file system. Once the gate is closed, none starts.
class FileSystemCall {
 public:
  FileSystemCall() { gBusy.fetch_add(1); }
  ~FileSystemCall() { gBusy.fetch_sub(1); }
  FileSystemCall(const FileSystemCall&) = delete;
  FileSystemCall& operator=(const FileSystemCall&) = delete;
  bool refused() const { return gGate.load() == kGateClosed; }
};

Failure ending(const std::string& shownName) {
  return Failure::environment(fmt::format("{}: not written: the process is ending", shownName));
}

int injectedFault(std::string_view step, const std::string& name) {
  const OutputFolder::FaultSeam seam = gFaultSeam.load();
  return seam != nullptr ? seam(step, name) : 0;
}

// Removes this process's temporary files from the folder open as `fd`; async-signal-safe.
void sweepFolder(int fd, const char* suffix, std::size_t suffixLength) {
  struct Entry {
    std::uint64_t inode;
    std::int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
  };
  // Removing entries while listing can skip some: list again until a pass removes nothing.
  for (int pass = 0; pass < 8; ++pass) {
    if (::lseek(fd, 0, SEEK_SET) != 0) return;
    int removed = 0;
    alignas(8) char buffer[4096];
    for (;;) {
      const long got = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
      if (got <= 0) break;
      for (long at = 0; at < got;) {
        const auto* entry = reinterpret_cast<const Entry*>(buffer + at);
        at += entry->length;
        const std::size_t length = std::strlen(entry->name);
        if (entry->name[0] == '.' && length > suffixLength &&
            std::memcmp(entry->name + length - suffixLength, suffix, suffixLength) == 0 &&
            ::unlinkat(fd, entry->name, 0) == 0)
          ++removed;
      }
    }
    if (removed == 0) return;
  }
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
  const FileSystemCall call;
  if (call.refused()) return ending(name);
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
  // The folders its temporary files go to, for a process that ends at once.
  std::set<fs::path> parents;
  for (const auto& [file, target] : out.targets_) parents.insert(target.parent_path());
  for (const fs::path& parent : parents) {
    const int folderFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) continue;
    int slot = 0;
    for (int expected = 0; slot < kSweepSlots; ++slot, expected = 0)
      if (gSweepFolders[slot].compare_exchange_strong(expected, folderFd + 1)) break;
    if (slot == kSweepSlots) {
      ::close(folderFd);  // the table is full: the next run into the folder removes what is left
      continue;
    }
    out.sweepSlots_.push_back(slot);
  }
  return out;
}

std::string OutputFolder::partialName(const std::string& name, long pid) {
  std::string partial = temporaryName(name, pid);
  return partial.replace(partial.size() - kTemporaryEnd.size(), kTemporaryEnd.size(), kPartialEnd);
}

bool OutputFolder::published() noexcept { return gPublished.load(); }

void OutputFolder::setFaultSeamForTests(FaultSeam seam) { gFaultSeam.store(seam); }

OutputFolder::AtOnceEnd OutputFolder::endAtOnce() noexcept {
  int gate = kGateOpen;
  if (!gGate.compare_exchange_strong(gate, kGateClosed) && gate == kGatePublishing) return {true, false};
  // A call that was under way when the gate closed ends soon, unless its file system hangs.
  for (int waited = 0; gBusy.load() != 0 && waited < 20; ++waited) {
    const timespec step{0, 5'000'000};
    ::nanosleep(&step, nullptr);
  }
  if (gBusy.load() != 0 || gKeepTemporaries.load()) return {false, false};
  // ".spindrel-<pid>.tmp", made without allocating.
  char suffix[48];
  std::size_t length = 0;
  for (const char c : kTemporaryMark) suffix[length++] = c;
  char digits[24];
  int count = 0;
  for (long pid = ::getpid(); pid > 0 || count == 0; pid /= 10) digits[count++] = static_cast<char>('0' + pid % 10);
  while (count > 0) suffix[length++] = digits[--count];
  for (const char c : kTemporaryEnd) suffix[length++] = c;
  suffix[length] = '\0';
  for (std::atomic<int>& slot : gSweepFolders)
    if (const int held = slot.load(); held > 0) sweepFolder(held - 1, suffix, length);
  return {false, true};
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
  for (const int slot : sweepSlots_) {
    const int held = gSweepFolders[slot].exchange(0);
    if (held > 0) ::close(held - 1);
  }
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
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    const int error = errno;
    staged_.pop_back();
    return Failure::environment(fmt::format("{}: cannot write: {}", shownIn(shownAs_, name), std::strerror(error)));
  }
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0) ::fchmod(fd, existing.st_mode & 07777);
  staged_.back().stream = fd;
  return {};
}

Result<void> OutputFolder::append(const std::string& name, std::string_view bytes) {
  const auto streamed =
      std::find_if(staged_.begin(), staged_.end(), [&](const Staged& s) { return s.name == name && s.stream >= 0; });
  if (streamed == staged_.end())
    return Failure::environment(fmt::format("{}: not being written", shownIn(shownAs_, name)));
  const FileSystemCall call;
  if (call.refused()) return ending(shownIn(shownAs_, name));
  if (const int error = writeAll(streamed->stream, bytes); error != 0)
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
  int gate = kGateOpen;
  if (!gGate.compare_exchange_strong(gate, kGatePublishing)) return ending(shownIn(shownAs_, "."));
  std::optional<Failure> failed;
  for (std::size_t done = 0; done < staged_.size() && !failed; ++done) {
    int error = injectedFault("place", staged_[done].name);
    if (error == 0) error = place(staged_[done], ::getpid());
    if (error == 0) continue;
    // Back to the folder as it was, newest first; the temporary files go with the folder object.
    std::size_t stuck = 0;
    const Staged* kept = nullptr;
    for (std::size_t i = done; i-- > 0;) {
      Staged& s = staged_[i];
      const int undoFault = injectedFault("undo", s.name);
      if (undoFault == 0 && undo(s)) continue;
      ++stuck;
      if (s.placed == Staged::Placed::Swapped || s.placed == Staged::Placed::BackedUp) {
        // The old file is under the temporary name or its backup name now: it must not go.
        s.keep = true;
        gKeepTemporaries.store(true);
        kept = &s;
      }
      gPublished.store(true);  // a new file stays in place
    }
    std::string message =
        fmt::format("{}: cannot move into place: {}; ", shownIn(shownAs_, staged_[done].name), std::strerror(error));
    if (stuck == 0) {
      message += "the folder is as it was";
    } else {
      message += fmt::format("{} of the {} files already moved could not be put back", stuck, done);
      if (kept != nullptr)
        message +=
            fmt::format("; the old {} is kept as {}", shownIn(shownAs_, kept->name),
                        shown((kept->placed == Staged::Placed::Swapped ? kept->temporary : kept->backup).filename()));
    }
    failed = Failure::environment(std::move(message));
  }
  if (!failed) {
    const FileSystemCall call;
    for (const Staged& s : staged_) settle(s);
    staged_.clear();
    gPublished.store(true);
  }
  gGate.store(kGateOpen);
  if (failed) return *failed;
  // The renames themselves reach the disk with the folder.
  const FileSystemCall call;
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
