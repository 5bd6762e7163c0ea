/*
 * Shares memory between the command and the plugin host child. create makes an anonymous memory
 * file and maps it read-only; the child maps the same descriptor writable through attach. The area
 * starts with an 8-byte count of entry bytes, followed by entries that are each a 4-byte length
 * and its bytes. append writes an entry, then publishes the count with release order; entries
 * reads the count with acquire order, so every entry it counts is complete. Moving a journal hands
 * over the mapping and the descriptor.
 */
#include "sandbox/process/call_journal.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <utility>

namespace sandbox {
namespace {

// The area starts with the number of bytes of entries written, published after each entry; an
// entry is its length (4 bytes) and its bytes.
constexpr std::size_t kHeader = sizeof(std::uint64_t);
// The count is one atomic word seen by two processes, which needs it to be lock-free.
static_assert(std::atomic_ref<std::uint64_t>::is_always_lock_free, "shared between processes");

std::atomic_ref<std::uint64_t> committed(unsigned char* area) {
  return std::atomic_ref<std::uint64_t>(*reinterpret_cast<std::uint64_t*>(area));
}

}  // namespace

CallJournal CallJournal::create(std::size_t bytes) {
  CallJournal journal;
  const int fd = ::memfd_create("spindrel-call-journal", MFD_CLOEXEC);
  if (fd < 0) return journal;
  void* area = MAP_FAILED;
  if (::ftruncate(fd, static_cast<off_t>(bytes)) == 0) area = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0);
  // When the resize or the mapping fails, the descriptor is closed and the journal stays closed.
  if (area == MAP_FAILED) {
    ::close(fd);
    return journal;
  }
  journal.area_ = static_cast<unsigned char*>(area);
  journal.size_ = bytes;
  journal.fd_ = fd;
  return journal;
}

CallJournal CallJournal::attach(int fd) {
  CallJournal journal;
  struct stat info {};
  // An area no bigger than the header holds no entry. fd_ stays -1, so this side never closes the
  // child's descriptor.
  if (::fstat(fd, &info) != 0 || static_cast<std::size_t>(info.st_size) <= kHeader) return journal;
  void* area = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (area == MAP_FAILED) return journal;
  journal.area_ = static_cast<unsigned char*>(area);
  journal.size_ = static_cast<std::size_t>(info.st_size);
  return journal;
}

CallJournal& CallJournal::operator=(CallJournal&& other) noexcept {
  if (this != &other) {
    // Releases this journal's own mapping and descriptor before taking the other's.
    this->~CallJournal();
    area_ = std::exchange(other.area_, nullptr);
    size_ = std::exchange(other.size_, 0);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

CallJournal::~CallJournal() {
  if (area_ != nullptr) ::munmap(area_, size_);
  if (fd_ >= 0) ::close(fd_);
  area_ = nullptr;
  fd_ = -1;
}

void CallJournal::clear() {
  if (area_ != nullptr) committed(area_).store(0, std::memory_order_release);
}

bool CallJournal::append(std::string_view bytes) {
  if (area_ == nullptr) return false;
  // Relaxed order is enough here because only the writing side stores the count.
  const std::uint64_t used = committed(area_).load(std::memory_order_relaxed);
  const std::uint32_t length = static_cast<std::uint32_t>(bytes.size());
  // With size_ 64 and 40 bytes used, a 13-byte entry needs 8 + 40 + 4 + 13 = 65 and is refused, so
  // an entry is either written whole or not at all.
  if (kHeader + used + sizeof length + bytes.size() > size_) return false;
  std::memcpy(area_ + kHeader + used, &length, sizeof length);
  std::memcpy(area_ + kHeader + used + sizeof length, bytes.data(), bytes.size());
  committed(area_).store(used + sizeof length + bytes.size(), std::memory_order_release);
  return true;
}

std::vector<std::string> CallJournal::entries() const {
  std::vector<std::string> out;
  if (area_ == nullptr) return out;
  // The count is clamped to the area, so a count that is too large cannot make the read go past
  // it.
  const std::uint64_t used = std::min<std::uint64_t>(committed(area_).load(std::memory_order_acquire), size_ - kHeader);
  for (std::uint64_t at = 0; at + sizeof(std::uint32_t) <= used;) {
    std::uint32_t length = 0;
    std::memcpy(&length, area_ + kHeader + at, sizeof length);
    at += sizeof length;
    // An entry whose length runs past the count ends the read.
    if (length > used - at) break;
    out.emplace_back(reinterpret_cast<const char*>(area_ + kHeader + at), length);
    at += length;
  }
  return out;
}

}  // namespace sandbox
