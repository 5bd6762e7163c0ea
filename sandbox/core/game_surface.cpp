// The game's handles in the stand-in host: the game wrapper and its actors (the camera and the car).
#include <cstdint>
#include <functional>
#include <utility>

#include "bakkesmod/wrappers/Engine/ActorWrapper.h"
#include "bakkesmod/wrappers/GameObject/CameraWrapper.h"
#include "bakkesmod/wrappers/GameObject/CarWrapper.h"
#include "bakkesmod/wrappers/GameWrapper.h"
#include "sandbox/core/host_surface.h"

using sandbox::HostSurface;
using sandbox::SandboxHost;
using namespace sandbox::surface;

// ---------------------------------------------------------------- GameWrapper

GameWrapper::GameWrapper(std::uintptr_t memoryAddress) : memory_address(memoryAddress) {}
GameWrapper::GameWrapper(const GameWrapper& other) = default;
GameWrapper& GameWrapper::operator=(GameWrapper rhs) {
  std::swap(memory_address, rhs.memory_address);
  return *this;
}
// As the manager's: the shared game wrapper's release is recorded by its owner's deleter.
GameWrapper::~GameWrapper() = default;

void GameWrapper::RegisterDrawable(std::function<void(CanvasWrapper)> callback) {
  SandboxHost& host = hostAt(memory_address);
  record(host, [] { return sandbox::RegisterDrawable{}; });
  sandbox::HostSurface::addDrawable(host, std::move(callback));
}

bool GameWrapper::IsInFreeplay() {
  SandboxHost& host = hostAt(memory_address);
  record(host, [&] { return sandbox::IsInFreeplay{host.game().freeplay}; });
  return host.game().freeplay;
}

CameraWrapper GameWrapper::GetCamera() {
  SandboxHost& host = hostAt(memory_address);
  record(host, [&] { return sandbox::GetCamera{host.game().camera.has_value()}; });
  return CameraWrapper(sandbox::HostSurface::cameraAddress(host));
}

CarWrapper GameWrapper::GetLocalCar() {
  SandboxHost& host = hostAt(memory_address);
  record(host, [&] { return sandbox::GetLocalCar{host.game().car.has_value()}; });
  return CarWrapper(sandbox::HostSurface::carAddress(host));
}

// ---------------------------------------------------------------- actors

ActorWrapper::ActorWrapper(std::uintptr_t memoryAddress) : memory_address(memoryAddress) {
  countActor(memory_address, +1);
}
ActorWrapper::ActorWrapper(const ActorWrapper& other) : memory_address(other.memory_address) {
  countActor(memory_address, +1);
}
// Copy and swap: `rhs` was counted as it was copied, and releases this handle's old actor as it goes.
ActorWrapper& ActorWrapper::operator=(ActorWrapper rhs) {
  std::swap(memory_address, rhs.memory_address);
  return *this;
}
ActorWrapper::~ActorWrapper() { countActor(memory_address, -1); }

namespace {

// Records a read on an actor handle; a null handle's reads give zeros (a game would crash).
template <typename Call, typename Read>
auto readActor(std::uintptr_t address, Read read) {
  using Result = decltype(read(std::declval<SandboxHost&>(), std::declval<HostSurface::ActorKind>()));
  if (address == 0) return Result{};
  auto* slot = actorAt(address);
  const Result result = slot->null ? Result{} : read(*slot->host, slot->kind);
  record(*slot->host, [&] { return Call{actorOf(slot), result}; });
  return result;
}

Vector actorLocation(SandboxHost& host, HostSurface::ActorKind kind) {
  const auto& g = host.game();
  if (kind == HostSurface::ActorKind::Camera) return g.camera ? g.camera->location : Vector{};
  return g.car ? g.car->location : Vector{};
}

Rotator actorRotation(SandboxHost& host, HostSurface::ActorKind kind) {
  const auto& g = host.game();
  if (kind == HostSurface::ActorKind::Camera) return g.camera ? g.camera->rotation : Rotator{};
  return g.car ? g.car->rotation : Rotator{};
}

bool isNullActor(std::uintptr_t address) { return address == 0 || actorAt(address)->null; }

template <typename Call>
void recordNullTest(std::uintptr_t address, bool result) {
  if (address == 0) return;
  record(*actorAt(address)->host, [&] { return Call{actorOf(actorAt(address)), result}; });
}

}  // namespace

bool ActorWrapper::IsNull() { return std::as_const(*this).IsNull(); }

bool ActorWrapper::IsNull() const {
  const bool result = isNullActor(memory_address);
  recordNullTest<sandbox::IsNull>(memory_address, result);
  return result;
}

ActorWrapper::operator bool() {
  const bool result = !isNullActor(memory_address);
  recordNullTest<sandbox::OperatorBool>(memory_address, result);
  return result;
}

Vector ActorWrapper::GetLocation() { return readActor<sandbox::GetLocation>(memory_address, actorLocation); }
Rotator ActorWrapper::GetRotation() { return readActor<sandbox::GetRotation>(memory_address, actorRotation); }
Vector ActorWrapper::GetAngularVelocity() {
  return readActor<sandbox::GetAngularVelocity>(memory_address, [](SandboxHost& host, HostSurface::ActorKind kind) {
    const auto& g = host.game();
    return kind == HostSurface::ActorKind::Car && g.car ? g.car->angularVelocity : Vector{};
  });
}

// Camera and car handles are counted by their ActorWrapper part, which every constructor and the
// destructor of theirs runs: the count follows the actor slot's kind.
CameraWrapper::CameraWrapper(std::uintptr_t memoryAddress) : ActorWrapper(memoryAddress) {}
CameraWrapper::CameraWrapper(const CameraWrapper& other) : ActorWrapper(other) {}
CameraWrapper& CameraWrapper::operator=(CameraWrapper rhs) {
  std::swap(memory_address, rhs.memory_address);
  return *this;
}
CameraWrapper::~CameraWrapper() = default;

float CameraWrapper::GetFOV() {
  return readActor<sandbox::GetFOV>(memory_address, [](SandboxHost& host, HostSurface::ActorKind) {
    return host.game().camera ? host.game().camera->fov : 0.0f;
  });
}
// Recorded as the actor reads are: the record names the actor, not the class the call went through.
Vector CameraWrapper::GetLocation() { return readActor<sandbox::GetLocation>(memory_address, actorLocation); }
Rotator CameraWrapper::GetRotation() { return readActor<sandbox::GetRotation>(memory_address, actorRotation); }

CarWrapper::CarWrapper(std::uintptr_t memoryAddress) : ActorWrapper(memoryAddress) {}
CarWrapper::CarWrapper(const CarWrapper& other) : ActorWrapper(other) {}
CarWrapper& CarWrapper::operator=(CarWrapper rhs) {
  std::swap(memory_address, rhs.memory_address);
  return *this;
}
CarWrapper::~CarWrapper() = default;

ControllerInput CarWrapper::GetInput() {
  return readActor<sandbox::GetInput>(memory_address, [](SandboxHost& host, HostSurface::ActorKind) {
    return host.game().car ? host.game().car->input : ControllerInput{};
  });
}
