// The canvas handle in the stand-in host: colour, size, projection and lines, each recorded.
#include <cstdint>
#include <optional>
#include <utility>

#include "bakkesmod/wrappers/canvaswrapper.h"
#include "sandbox/core/host_surface.h"
#include "sandbox/core/projection.h"

using sandbox::HandleKind;
using sandbox::SandboxHost;
using namespace sandbox::surface;

// ---------------------------------------------------------------- CanvasWrapper

CanvasWrapper::CanvasWrapper(std::uintptr_t memoryAddress) : memory_address(memoryAddress) {
  // Every construction, copies included, counts a Canvas handle up and the destructor counts it
  // down, so the two stay paired for each object.
  countUp(HandleKind::Canvas);
}
CanvasWrapper::CanvasWrapper(const CanvasWrapper& other) : memory_address(other.memory_address) {
  countUp(HandleKind::Canvas);
}
// Taking `rhs` by value and swapping hands the old address to `rhs`, whose destructor then counts
// down once for the copy that made it; the Canvas count ends where it was before the assignment.
CanvasWrapper& CanvasWrapper::operator=(CanvasWrapper rhs) {
  std::swap(memory_address, rhs.memory_address);
  return *this;
}
CanvasWrapper::~CanvasWrapper() { countDown(HandleKind::Canvas); }

void CanvasWrapper::SetColor(LinearColor color) {
  record(hostAt(memory_address), [&] { return sandbox::SetColor{color}; });
}

Vector2 CanvasWrapper::GetSize() {
  SandboxHost& host = hostAt(memory_address);
  // The size is read from the game state before recording, so the record holds exactly the value
  // returned.
  const Vector2 size = host.game().canvasSize;
  record(host, [&] { return sandbox::GetSize{size}; });
  return size;
}

Vector2F CanvasWrapper::ProjectF(Vector location) {
  SandboxHost& host = hostAt(memory_address);
  const auto& g = host.game();
  // With no camera in the game state, a default CameraState is projected through, so ProjectF
  // still returns a point and records it.
  const Vector2F result = sandbox::projectPoint(g.camera.value_or(sandbox::CameraState{}), g.canvasSize, location);
  record(host, [&] { return sandbox::ProjectF{location, result}; });
  return result;
}

void CanvasWrapper::DrawLine(Vector2F start, Vector2F end) {
  // This overload records a width of nullopt, which is how a trace tells it from the overload that
  // takes a width.
  record(hostAt(memory_address), [&] { return sandbox::DrawLine{start, end, std::nullopt}; });
}

void CanvasWrapper::DrawLine(Vector2F start, Vector2F end, float width) {
  record(hostAt(memory_address), [&] { return sandbox::DrawLine{start, end, width}; });
}
