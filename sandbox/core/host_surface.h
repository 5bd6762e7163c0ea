// The stand-in host's way from the SDK handle classes it implements (console variables, the game,
// actors, the canvas) into the SandboxHost a handle points to: slots, handle counts and recording.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "bakkesmod/wrappers/canvaswrapper.h"
#include "sandbox/core/sandbox_host.h"

namespace sandbox {

// The host surface's way into SandboxHost's internals: handle slots, drawables, the console log.
class HostSurface {
 public:
  using CvarSlot = SandboxHost::CvarSlot;
  using ActorSlot = SandboxHost::ActorSlot;
  using ActorKind = SandboxHost::ActorKind;
  static std::uintptr_t cvarAddress(SandboxHost& host, std::string_view name) { return host.cvarAddress(name); }
  static std::uintptr_t cameraAddress(SandboxHost& host) { return host.cameraAddress(); }
  static std::uintptr_t carAddress(SandboxHost& host) { return host.carAddress(); }
  static void addDrawable(SandboxHost& host, std::function<void(CanvasWrapper)> drawable) {
    host.addDrawable(std::move(drawable));
  }
  static void appendLog(SandboxHost& host, std::string text) { host.appendLog(std::move(text)); }
  static bool nextRegistrationFails(SandboxHost& host) { return host.nextRegistrationFails(); }
};

namespace surface {

// A handle of `kind` made or released; the counts behind liveHandles and handlesMade.
void countUp(HandleKind kind);
void countDown(HandleKind kind);

inline SandboxHost& hostAt(std::uintptr_t address) { return *reinterpret_cast<SandboxHost*>(address); }

inline HostSurface::CvarSlot* cvarAt(std::uintptr_t address) {
  return reinterpret_cast<HostSurface::CvarSlot*>(address);
}

inline HostSurface::ActorSlot* actorAt(std::uintptr_t address) {
  return reinterpret_cast<HostSurface::ActorSlot*>(address);
}

// Null actor handles hold nothing and are not counted.
inline void countActor(std::uintptr_t address, int delta) {
  if (address == 0) return;
  const HandleKind kind =
      actorAt(address)->kind == HostSurface::ActorKind::Camera ? HandleKind::Camera : HandleKind::Car;
  if (delta > 0) countUp(kind);
  if (delta < 0) countDown(kind);
}

inline Actor actorOf(const HostSurface::ActorSlot* slot) {
  return slot->kind == HostSurface::ActorKind::Camera ? Actor::Camera : Actor::Car;
}

// Records the call `make()` builds, only while the host's recorder is on.
template <typename Make>
void record(SandboxHost& host, Make make) {
  if (host.recorder().enabled()) host.recorder().record(make());
}

}  // namespace surface
}  // namespace sandbox
