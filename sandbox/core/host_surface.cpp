// The sandbox's implementation of the host SDK surface declared in host/include: every call is
// answered from the SandboxHost its handle points to, and recorded there. This file keeps the
// handle counts; each handle class has its own file.
#include "sandbox/core/host_surface.h"

#include <array>
#include <atomic>
#include <cstddef>

namespace sandbox {
namespace {

// Handles made and released so far, by kind: one atomic step per handle operation gives both the
// live count and how many a stretch of work made.
std::array<std::atomic<long>, static_cast<std::size_t>(HandleKind::Count)> gMadeHandles{};
std::array<std::atomic<long>, static_cast<std::size_t>(HandleKind::Count)> gReleasedHandles{};

}  // namespace

void surface::countUp(HandleKind kind) { ++gMadeHandles[static_cast<std::size_t>(kind)]; }
void surface::countDown(HandleKind kind) { ++gReleasedHandles[static_cast<std::size_t>(kind)]; }

long liveHandles(HandleKind kind) {
  const auto i = static_cast<std::size_t>(kind);
  return gMadeHandles[i].load() - gReleasedHandles[i].load();
}

long liveHandleTotal() {
  long total = 0;
  for (int kind = 0; kind < static_cast<int>(HandleKind::Count); ++kind)
    total += liveHandles(static_cast<HandleKind>(kind));
  return total;
}

long handlesMade(HandleKind kind) { return gMadeHandles[static_cast<std::size_t>(kind)].load(); }

}  // namespace sandbox
