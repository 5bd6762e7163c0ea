// The sandbox's implementation of the host SDK surface declared in host/include: every call is
// answered from the SandboxHost its handle points to, and recorded there.
#include <array>
#include <atomic>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "bakkesmod/wrappers/Engine/ActorWrapper.h"
#include "bakkesmod/wrappers/GameObject/CameraWrapper.h"
#include "bakkesmod/wrappers/GameObject/CarWrapper.h"
#include "bakkesmod/wrappers/GameWrapper.h"
#include "bakkesmod/wrappers/canvaswrapper.h"
#include "bakkesmod/wrappers/cvarmanagerwrapper.h"
#include "bakkesmod/wrappers/cvarwrapper.h"
#include "sandbox/core/projection.h"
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

}  // namespace sandbox

using sandbox::Actor;
using sandbox::HandleKind;
using sandbox::HostSurface;
using sandbox::SandboxHost;

namespace {

// Handles made and released so far, by kind: one atomic step per handle operation gives both the
// live count and how many a stretch of work made.
std::array<std::atomic<long>, static_cast<std::size_t>(HandleKind::Count)> gMadeHandles{};
std::array<std::atomic<long>, static_cast<std::size_t>(HandleKind::Count)> gReleasedHandles{};

void countUp(HandleKind kind) { ++gMadeHandles[static_cast<std::size_t>(kind)]; }
void countDown(HandleKind kind) { ++gReleasedHandles[static_cast<std::size_t>(kind)]; }

SandboxHost& hostAt(std::uintptr_t address) { return *reinterpret_cast<SandboxHost*>(address); }

HostSurface::CvarSlot* cvarAt(std::uintptr_t address) { return reinterpret_cast<HostSurface::CvarSlot*>(address); }

HostSurface::ActorSlot* actorAt(std::uintptr_t address) { return reinterpret_cast<HostSurface::ActorSlot*>(address); }

// Null actor handles hold nothing and are not counted.
void countActor(std::uintptr_t address, int delta) {
  if (address == 0) return;
  const HandleKind kind =
      actorAt(address)->kind == HostSurface::ActorKind::Camera ? HandleKind::Camera : HandleKind::Car;
  if (delta > 0) countUp(kind);
  if (delta < 0) countDown(kind);
}

Actor actorOf(const HostSurface::ActorSlot* slot) {
  return slot->kind == HostSurface::ActorKind::Camera ? Actor::Camera : Actor::Car;
}

// Records the call `make()` builds, only while the host's recorder is on.
template <typename Make>
void record(SandboxHost& host, Make make) {
  if (host.recorder().enabled()) host.recorder().record(make());
}

}  // namespace

long sandbox::liveHandles(HandleKind kind) {
  const auto i = static_cast<std::size_t>(kind);
  return gMadeHandles[i].load() - gReleasedHandles[i].load();
}

long sandbox::liveHandleTotal() {
  long total = 0;
  for (int kind = 0; kind < static_cast<int>(HandleKind::Count); ++kind)
    total += liveHandles(static_cast<HandleKind>(kind));
  return total;
}

long sandbox::handlesMade(HandleKind kind) { return gMadeHandles[static_cast<std::size_t>(kind)].load(); }

// ---------------------------------------------------------------- CVarWrapper

CVarWrapper::CVarWrapper(std::uintptr_t memoryAddress) : memory_address(memoryAddress) { countUp(HandleKind::CVar); }
CVarWrapper::CVarWrapper(const CVarWrapper& other) : memory_address(other.memory_address) { countUp(HandleKind::CVar); }
CVarWrapper& CVarWrapper::operator=(CVarWrapper rhs) {
  std::swap(memory_address, rhs.memory_address);
  return *this;
}
CVarWrapper::~CVarWrapper() { countDown(HandleKind::CVar); }

bool CVarWrapper::IsNull() { return memory_address == 0; }
CVarWrapper::operator bool() { return memory_address != 0; }

namespace {

// What a read on a null handle gives: zeros (LinearColor's own default leaves its channels unset).
template <typename Result>
Result zeroResult() {
  if constexpr (std::is_same_v<Result, LinearColor>)
    return LinearColor(0, 0, 0, 0);
  else
    return Result{};
}

// The variable behind a handle, recording the read; null for a null handle (reads give zeros).
template <typename Call, typename Read>
auto readCvar(std::uintptr_t address, Read read) {
  using Result = decltype(read(std::declval<sandbox::ConsoleVariable&>()));
  if (address == 0) return zeroResult<Result>();
  auto* slot = cvarAt(address);
  sandbox::ConsoleVariable* var = slot->host->cvars().find(slot->name);
  const Result result = var != nullptr ? read(*var) : zeroResult<Result>();
  record(*slot->host, [&] { return Call{slot->name, result}; });
  return result;
}

}  // namespace

bool CVarWrapper::getBoolValue() {
  return readCvar<sandbox::GetBoolValue>(memory_address,
                                         [](auto& v) { return sandbox::ConsoleVariables::boolValue(v); });
}
int CVarWrapper::getIntValue() {
  return readCvar<sandbox::GetIntValue>(memory_address, [](auto& v) { return sandbox::ConsoleVariables::intValue(v); });
}
float CVarWrapper::getFloatValue() {
  return readCvar<sandbox::GetFloatValue>(memory_address, [](auto& v) { return v.number; });
}
LinearColor CVarWrapper::getColorValue() {
  return readCvar<sandbox::GetColorValue>(memory_address,
                                          [](auto& v) { return sandbox::ConsoleVariables::colorValue(v); });
}

void CVarWrapper::setValue(int value) {
  if (memory_address == 0) return;
  auto* slot = cvarAt(memory_address);
  record(*slot->host, [&] { return sandbox::SetValue{slot->name, value}; });
  if (auto* var = slot->host->cvars().find(slot->name)) sandbox::ConsoleVariables::setInt(*var, value);
}

void CVarWrapper::setValue(float value) {
  if (memory_address == 0) return;
  auto* slot = cvarAt(memory_address);
  record(*slot->host, [&] { return sandbox::SetValue{slot->name, value}; });
  if (auto* var = slot->host->cvars().find(slot->name)) sandbox::ConsoleVariables::setNumber(*var, value);
}

// As a player would type it; a value the variable refuses leaves it unchanged.
void CVarWrapper::setValue(std::string value) {
  if (memory_address == 0) return;
  auto* slot = cvarAt(memory_address);
  record(*slot->host, [&] { return sandbox::SetValue{slot->name, value}; });
  (void)slot->host->cvars().setFromText(slot->name, value);
}

void CVarWrapper::setValue(LinearColor value) {
  if (memory_address == 0) return;
  auto* slot = cvarAt(memory_address);
  record(*slot->host, [&] { return sandbox::SetValue{slot->name, value}; });
  if (auto* var = slot->host->cvars().find(slot->name)) sandbox::ConsoleVariables::setColor(*var, value);
}

// ---------------------------------------------------------------- CVarManagerWrapper

CVarManagerWrapper::CVarManagerWrapper(std::uintptr_t memoryAddress) : memory_address(memoryAddress) {}
CVarManagerWrapper::CVarManagerWrapper(const CVarManagerWrapper& other) = default;
CVarManagerWrapper& CVarManagerWrapper::operator=(CVarManagerWrapper rhs) {
  std::swap(memory_address, rhs.memory_address);
  return *this;
}
// The release of the host's shared manager is recorded by its owner's deleter (sandbox_host.cpp), so
// that copies come and go unrecorded.
CVarManagerWrapper::~CVarManagerWrapper() = default;

CVarWrapper CVarManagerWrapper::registerCvar(std::string name, std::string defaultValue, std::string description,
                                             bool searchable, bool hasMin, float min, bool hasMax, float max,
                                             bool saveToCfg) {
  SandboxHost& host = hostAt(memory_address);
  const bool fail = sandbox::HostSurface::nextRegistrationFails(host);
  sandbox::CvarRegistration registration{
      std::move(name), std::move(defaultValue), std::move(description), searchable, hasMin, min, hasMax, max,
      saveToCfg};
  record(host, [&] { return sandbox::RegisterCvar{registration, fail}; });
  if (fail) throw std::runtime_error("sandbox: registerCvar refused " + registration.name);
  host.cvars().registerCvar(registration);
  return CVarWrapper(sandbox::HostSurface::cvarAddress(host, host.cvars().all().back()->registration.name));
}

CVarWrapper CVarManagerWrapper::getCvar(std::string name) {
  SandboxHost& host = hostAt(memory_address);
  const std::uintptr_t address = sandbox::HostSurface::cvarAddress(host, name);
  record(host, [&] { return sandbox::GetCvar{std::move(name), address != 0}; });
  return CVarWrapper(address);
}

void CVarManagerWrapper::log(std::string text) {
  SandboxHost& host = hostAt(memory_address);
  record(host, [&] { return sandbox::Log{text}; });
  sandbox::HostSurface::appendLog(host, std::move(text));
}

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

}  // namespace

namespace {

bool isNullActor(std::uintptr_t address) { return address == 0 || actorAt(address)->null; }

template <typename Call>
void recordNullTest(std::uintptr_t address, bool result) {
  if (address == 0) return;
  record(*actorAt(address)->host, [&] { return Call{actorOf(actorAt(address)), result}; });
}

}  // namespace

bool ActorWrapper::IsNull() {
  const bool result = isNullActor(memory_address);
  recordNullTest<sandbox::IsNull>(memory_address, result);
  return result;
}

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

// ---------------------------------------------------------------- CanvasWrapper

CanvasWrapper::CanvasWrapper(std::uintptr_t memoryAddress) : memory_address(memoryAddress) {
  countUp(HandleKind::Canvas);
}
CanvasWrapper::CanvasWrapper(const CanvasWrapper& other) : memory_address(other.memory_address) {
  countUp(HandleKind::Canvas);
}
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
  const Vector2 size = host.game().canvasSize;
  record(host, [&] { return sandbox::GetSize{size}; });
  return size;
}

Vector2F CanvasWrapper::ProjectF(Vector location) {
  SandboxHost& host = hostAt(memory_address);
  const auto& g = host.game();
  const Vector2F result = sandbox::projectPoint(g.camera.value_or(sandbox::CameraState{}), g.canvasSize, location);
  record(host, [&] { return sandbox::ProjectF{location, result}; });
  return result;
}

void CanvasWrapper::DrawLine(Vector2F start, Vector2F end) {
  record(hostAt(memory_address), [&] { return sandbox::DrawLine{start, end, std::nullopt}; });
}

void CanvasWrapper::DrawLine(Vector2F start, Vector2F end, float width) {
  record(hostAt(memory_address), [&] { return sandbox::DrawLine{start, end, width}; });
}
