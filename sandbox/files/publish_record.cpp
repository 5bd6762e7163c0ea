#include "sandbox/files/publish_record.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sandbox/files/output_folder.h"
#include "sandbox/files/staged_file.h"

namespace sandbox {
namespace {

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

}  // namespace

FileSystemCall::FileSystemCall() { gBusy.fetch_add(1); }
FileSystemCall::~FileSystemCall() { gBusy.fetch_sub(1); }
bool FileSystemCall::refused() const { return gGate.load() == kGateClosed; }

bool beginPublishing() {
  int gate = kGateOpen;
  return gGate.compare_exchange_strong(gate, kGatePublishing);
}

void endPublishing() { gGate.store(kGateOpen); }

void recordPublished() { gPublished.store(true); }

void keepTemporaryFiles() { gKeepTemporaries.store(true); }

int injectedFault(std::string_view step, const std::string& name) {
  const OutputFolder::FaultSeam seam = gFaultSeam.load();
  return seam != nullptr ? seam(step, name) : 0;
}

int claimSweepSlot(int fd) {
  for (int slot = 0, expected = 0; slot < kSweepSlots; ++slot, expected = 0)
    if (gSweepFolders[slot].compare_exchange_strong(expected, fd + 1)) return slot;
  return -1;
}

void releaseSweepSlot(int slot) {
  const int held = gSweepFolders[slot].exchange(0);
  if (held > 0) ::close(held - 1);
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

}  // namespace sandbox
