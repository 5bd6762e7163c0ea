// Replacement global operator new and delete: malloc and free underneath, plus a counter.
#include "bench/allocation_counter.h"

#include <cstdlib>
#include <new>

namespace {

// Plain globals with no synchronization; counting happens only between armAllocationCount() and
// disarmAllocationCount().
bool gArmed = false;
std::int64_t gCount = 0;

void* allocate(std::size_t size) {
  if (gArmed) ++gCount;
  // A zero-byte request still gets one byte, so a zero-size new returns a distinct non-null
  // pointer rather than whatever malloc(0) gives.
  return std::malloc(size == 0 ? 1 : size);
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
  if (gArmed) ++gCount;
  const auto align = static_cast<std::size_t>(alignment);
  // aligned_alloc wants a size that is a multiple of the alignment.
  const std::size_t rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
  // Example: size 40 with alignment 32 rounds to (40 + 31) / 32 * 32 = 64; size 0 becomes 1 and
  // rounds to 32.
  return std::aligned_alloc(align, rounded);
}

// The throwing forms of new pass their result through here so that a failed allocation throws
// std::bad_alloc; the nothrow forms return the null pointer as it is.
void* orThrow(void* p) {
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

namespace bench {

// The count is reset before arming, so nothing from an earlier window leaks into the new one.
void armAllocationCount() {
  gCount = 0;
  gArmed = true;
}

// Disarming leaves gCount as it is; only the next arm resets it.
std::int64_t disarmAllocationCount() {
  gArmed = false;
  return gCount;
}

}  // namespace bench

// Every form of new, plain, array, nothrow and aligned, goes through allocate or allocateAligned,
// so each one is counted while armed.
void* operator new(std::size_t size) { return orThrow(allocate(size)); }
void* operator new[](std::size_t size) { return orThrow(allocate(size)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return orThrow(allocateAligned(size, a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return orThrow(allocateAligned(size, a)); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocateAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocateAligned(size, a);
}

// Both malloc and aligned_alloc memory is released by free, so every delete form, aligned or not,
// sized or not, frees the same way; deletes are never counted.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
