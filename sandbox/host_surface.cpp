// The sandbox's implementation of the host SDK surface declared in host/include: every call is
// answered from the SandboxHost its handle points to, and recorded there.
#include <array>
#include <atomic>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "bakkesmod/wrappers/Engine/ActorWrapper.h"
#include "bakkesmod/wrappers/GameObject/CameraWrapper.h"
#include "bakkesmod/wrappers/GameObject/CarWrapper.h"
#include "bakkesmod/wrappers/GameWrapper.h"
#include "bakkesmod/wrappers/canvaswrapper.h"
#include "bakkesmod/wrappers/cvarmanagerwrapper.h"
#include "bakkesmod/wrappers/cvarwrapper.h"
#include "projection.h"
#include "recorder.h"
#include "sandbox_host.h"

using sandbox::HandleKind;
using sandbox::RecordScope;
using sandbox::SandboxHost;

namespace {

// One live count per handle kind, indexed by HandleKind's value; they are atomic, so increments
// from different threads are not lost.
std::array<std::atomic<long>, static_cast<std::size_t>(HandleKind::Count)> gLiveHandles{};

void countUp(HandleKind kind) { ++gLiveHandles[static_cast<std::size_t>(kind)]; }
void countDown(HandleKind kind) { --gLiveHandles[static_cast<std::size_t>(kind)]; }

// A handle's address is the host's own object address, so the handle must not outlive that host.
SandboxHost& hostAt(std::uintptr_t address) { return *reinterpret_cast<SandboxHost*>(address); }

SandboxHost::CvarSlot* cvarAt(std::uintptr_t address) { return reinterpret_cast<SandboxHost::CvarSlot*>(address); }

SandboxHost::ActorSlot* actorAt(std::uintptr_t address) { return reinterpret_cast<SandboxHost::ActorSlot*>(address); }

// Null actor handles hold nothing and are not counted.
void countActor(std::uintptr_t address, int delta) {
  if (address == 0) return;
  // The slot's kind decides the count: a camera slot counts under Camera and any other actor under
  // Car.
  const HandleKind kind =
      actorAt(address)->kind == SandboxHost::ActorKind::Camera ? HandleKind::Camera : HandleKind::Car;
  gLiveHandles[static_cast<std::size_t>(kind)] += delta;
}

const char* actorName(const SandboxHost::ActorSlot* slot) {
  return slot->kind == SandboxHost::ActorKind::Camera ? "camera" : "car";
}

}  // namespace

long sandbox::liveHandles(HandleKind kind) { return gLiveHandles[static_cast<std::size_t>(kind)].load(); }

// Each count is loaded separately, so a total taken while handles change on other threads need not
// match one moment.
long sandbox::liveHandleTotal() {
  long total = 0;
  for (const auto& count : gLiveHandles) total += count.load();
  return total;
}

// ---------------------------------------------------------------- CVarWrapper

CVarWrapper::CVarWrapper(std::uintptr_t memoryAddress) : memory_address(memoryAddress) { countUp(HandleKind::CVar); }
// A copy is one more live handle, balancing the destructor's countDown.
CVarWrapper::CVarWrapper(const CVarWrapper& other) : memory_address(other.memory_address) { countUp(HandleKind::CVar); }
// Assignment copies only the address: both sides were counted when made, so the counts stay
// balanced.
CVarWrapper& CVarWrapper::operator=(const CVarWrapper& other) = default;
CVarWrapper::~CVarWrapper() { countDown(HandleKind::CVar); }

// Only a zero address is null; a handle whose variable has since gone is not null, and its reads
// give zeros through readCvar.
bool CVarWrapper::IsNull() { return memory_address == 0; }
CVarWrapper::operator bool() { return memory_address != 0; }

namespace {

// What a read on a null handle gives: zeros (LinearColor's own default leaves its channels unset).
template <typename Result>
Result zeroResult() {
  // LinearColor gets four explicit zeros; every other result type is value-initialised to false, 0
  // or 0.0f.
  if constexpr (std::is_same_v<Result, LinearColor>)
    return LinearColor(0, 0, 0, 0);
  else
    return Result{};
}

// The variable behind a handle, recording the read; null for a null handle (reads give zeros).
template <typename Read>
auto readCvar(std::uintptr_t address, const char* op, Read read) {
  using Result = decltype(read(std::declval<sandbox::ConsoleVariable&>()));
  // A null handle returns before anything is recorded, so it leaves no trace.
  if (address == 0) return zeroResult<Result>();
  auto* slot = cvarAt(address);
  RecordScope record(slot->host->recorder(), op);
  record.set("name", slot->name);
  // The variable is looked up by name on each read, so a slot whose variable is no longer
  // registered gives zeros, not an old value.
  sandbox::ConsoleVariable* var = slot->host->cvars().find(slot->name);
  const Result result = var != nullptr ? read(*var) : zeroResult<Result>();
  record.set("result", result);
  return result;
}

}  // namespace

bool CVarWrapper::getBoolValue() {
  return readCvar(memory_address, "getBoolValue", [](auto& v) { return sandbox::ConsoleVariables::boolValue(v); });
}
int CVarWrapper::getIntValue() {
  return readCvar(memory_address, "getIntValue", [](auto& v) { return sandbox::ConsoleVariables::intValue(v); });
}
float CVarWrapper::getFloatValue() {
  // The float read returns the stored number as it is, with no conversion.
  return readCvar(memory_address, "getFloatValue", [](auto& v) { return v.number; });
}
LinearColor CVarWrapper::getColorValue() {
  return readCvar(memory_address, "getColorValue", [](auto& v) { return sandbox::ConsoleVariables::colorValue(v); });
}

void CVarWrapper::setValue(int value) {
  // A null handle is ignored without a record; an unknown name is still recorded, but nothing is
  // set.
  if (memory_address == 0) return;
  auto* slot = cvarAt(memory_address);
  RecordScope record(slot->host->recorder(), "setValue");
  record.set("name", slot->name);
  record.set("value", value);
  if (auto* var = slot->host->cvars().find(slot->name)) sandbox::ConsoleVariables::setInt(*var, value);
}

void CVarWrapper::setValue(float value) {
  if (memory_address == 0) return;
  auto* slot = cvarAt(memory_address);
  RecordScope record(slot->host->recorder(), "setValue");
  record.set("name", slot->name);
  record.set("value", value);
  if (auto* var = slot->host->cvars().find(slot->name)) sandbox::ConsoleVariables::setNumber(*var, value);
}

// As a player would type it; a value the variable refuses leaves it unchanged.
void CVarWrapper::setValue(std::string value) {
  if (memory_address == 0) return;
  auto* slot = cvarAt(memory_address);
  RecordScope record(slot->host->recorder(), "setValue");
  record.set("name", slot->name);
  record.set("value", value);
  // Unlike the typed setters, this one does no lookup here; setFromText gets the name and is left
  // to deal with a missing variable.
  slot->host->cvars().setFromText(slot->name, value);
}

void CVarWrapper::setValue(LinearColor value) {
  if (memory_address == 0) return;
  auto* slot = cvarAt(memory_address);
  RecordScope record(slot->host->recorder(), "setValue");
  record.set("name", slot->name);
  record.set("value", value);
  if (auto* var = slot->host->cvars().find(slot->name)) sandbox::ConsoleVariables::setColor(*var, value);
}

// ---------------------------------------------------------------- CVarManagerWrapper

CVarManagerWrapper::CVarManagerWrapper(std::uintptr_t memoryAddress) : memory_address(memoryAddress) {}
CVarManagerWrapper::CVarManagerWrapper(const CVarManagerWrapper& other) = default;
CVarManagerWrapper& CVarManagerWrapper::operator=(const CVarManagerWrapper& other) = default;
CVarManagerWrapper::~CVarManagerWrapper() {
  // Destroying a manager handle is only recorded; its address must still point to a live host.
  RecordScope record(hostAt(memory_address).recorder(), "~CVarManagerWrapper");
}

CVarWrapper CVarManagerWrapper::registerCvar(std::string name, std::string defaultValue, std::string description,
                                             bool searchable, bool hasMin, float min, bool hasMax, float max,
                                             bool saveToCfg) {
  SandboxHost& host = hostAt(memory_address);
  // Asked first so that the record below can carry the refusal.
  const bool fail = host.nextRegistrationFails();
  {
    // The scope closes at the brace, before the throw and before the registration itself.
    RecordScope record(host.recorder(), "registerCvar");
    record.set("name", name);
    record.set("default", defaultValue);
    record.set("description", description);
    record.set("searchable", searchable);
    record.set("hasMin", hasMin);
    record.set("min", min);
    record.set("hasMax", hasMax);
    record.set("max", max);
    record.set("save", saveToCfg);
    if (fail) record.set("failed", true);
  }
  // A refusal reaches the plugin as a std::runtime_error naming the variable, and nothing is
  // registered.
  if (fail) throw std::runtime_error("sandbox: registerCvar refused " + name);
  host.cvars().registerCvar(sandbox::CvarRegistration{std::move(name), std::move(defaultValue), std::move(description),
                                                      searchable, hasMin, min, hasMax, max, saveToCfg});
  // The handle is built from the last registered variable, so registerCvar must append the new one
  // at the end; the name is read back there because `name` was moved from above.
  return CVarWrapper(host.cvarAddress(host.cvars().all().back()->registration.name));
}

CVarWrapper CVarManagerWrapper::getCvar(std::string name) {
  SandboxHost& host = hostAt(memory_address);
  RecordScope record(host.recorder(), "getCvar");
  record.set("name", name);
  // An unknown name gives address 0, so the caller gets a null handle, not an exception; only that
  // case records a result.
  const std::uintptr_t address = host.cvarAddress(name);
  if (address == 0) record.set("result", nullptr);
  return CVarWrapper(address);
}

void CVarManagerWrapper::log(std::string text) {
  SandboxHost& host = hostAt(memory_address);
  {
    // Recorded while `text` is still whole, since it is moved into the host's log just after.
    RecordScope record(host.recorder(), "log");
    record.set("text", text);
  }
  host.appendLog(std::move(text));
}

// ---------------------------------------------------------------- GameWrapper

GameWrapper::GameWrapper(std::uintptr_t memoryAddress) : memory_address(memoryAddress) {}
GameWrapper::GameWrapper(const GameWrapper& other) = default;
GameWrapper& GameWrapper::operator=(const GameWrapper& other) = default;
GameWrapper::~GameWrapper() {
  SandboxHost& host = hostAt(memory_address);
  RecordScope record(host.recorder(), "~GameWrapper");
  // Each destruction records the host's cvarManagerUseCount at that moment, widened to int64 for
  // the record.
  record.set("cvarManagerUseCount", static_cast<std::int64_t>(host.cvarManagerUseCount()));
}

void GameWrapper::RegisterDrawable(std::function<void(CanvasWrapper)> callback) {
  SandboxHost& host = hostAt(memory_address);
  { RecordScope record(host.recorder(), "RegisterDrawable"); }
  host.addDrawable(std::move(callback));
}

bool GameWrapper::IsInFreeplay() {
  SandboxHost& host = hostAt(memory_address);
  RecordScope record(host.recorder(), "IsInFreeplay");
  record.set("result", host.game().freeplay);
  return host.game().freeplay;
}

CameraWrapper GameWrapper::GetCamera() {
  SandboxHost& host = hostAt(memory_address);
  RecordScope record(host.recorder(), "GetCamera");
  // The recorded result only notes whether the game has a camera; the handle comes from
  // cameraAddress() either way.
  if (host.game().camera)
    record.set("result", "camera");
  else
    record.set("result", nullptr);
  return CameraWrapper(host.cameraAddress());
}

CarWrapper GameWrapper::GetLocalCar() {
  SandboxHost& host = hostAt(memory_address);
  RecordScope record(host.recorder(), "GetLocalCar");
  if (host.game().car)
    record.set("result", "car");
  else
    record.set("result", nullptr);
  return CarWrapper(host.carAddress());
}

// ---------------------------------------------------------------- actors

ActorWrapper::ActorWrapper(std::uintptr_t memoryAddress) : memory_address(memoryAddress) {
  // Counted by the slot's kind, which CameraWrapper and CarWrapper both reach through this
  // constructor.
  countActor(memory_address, +1);
}
ActorWrapper::ActorWrapper(const ActorWrapper& other) : memory_address(other.memory_address) {
  countActor(memory_address, +1);
}
// The old address is released before the new one is counted, so self-assignment and moves between
// camera and car slots leave both counts balanced.
ActorWrapper& ActorWrapper::operator=(const ActorWrapper& other) {
  countActor(memory_address, -1);
  memory_address = other.memory_address;
  countActor(memory_address, +1);
  return *this;
}
ActorWrapper::~ActorWrapper() { countActor(memory_address, -1); }

namespace {

// Records a read on an actor handle; a null handle's reads give zeros (a game would crash).
template <typename Read>
auto readActor(std::uintptr_t address, const char* op, Read read) {
  using Result = decltype(read(std::declval<SandboxHost&>(), std::declval<SandboxHost::ActorKind>()));
  if (address == 0) return Result{};
  auto* slot = actorAt(address);
  RecordScope record(slot->host->recorder(), op);
  record.set("actor", actorName(slot));
  // A non-zero handle to a slot marked null is still recorded, with a zero result, so a read of an
  // absent actor shows in the trace.
  const Result result = slot->null ? Result{} : read(*slot->host, slot->kind);
  record.set("result", result);
  return result;
}

Vector actorLocation(SandboxHost& host, SandboxHost::ActorKind kind) {
  const auto& g = host.game();
  // The kind picks which game object is read; an object missing from the game gives a zero vector.
  if (kind == SandboxHost::ActorKind::Camera) return g.camera ? g.camera->location : Vector{};
  return g.car ? g.car->location : Vector{};
}

Rotator actorRotation(SandboxHost& host, SandboxHost::ActorKind kind) {
  const auto& g = host.game();
  if (kind == SandboxHost::ActorKind::Camera) return g.camera ? g.camera->rotation : Rotator{};
  return g.car ? g.car->rotation : Rotator{};
}

}  // namespace

namespace {

// Null for a zero address or for a slot the host marked null, so a handle to an absent car tests
// null without being zero.
bool isNullActor(std::uintptr_t address) { return address == 0 || actorAt(address)->null; }

void recordNullTest(std::uintptr_t address, const char* op, bool result) {
  // A zero address has no slot and so no host to record on; those tests go unrecorded.
  if (address == 0) return;
  RecordScope record(actorAt(address)->host->recorder(), op);
  record.set("actor", actorName(actorAt(address)));
  record.set("result", result);
}

}  // namespace

bool ActorWrapper::IsNull() {
  const bool result = isNullActor(memory_address);
  recordNullTest(memory_address, "IsNull", result);
  return result;
}

bool ActorWrapper::IsNull() const {
  const bool result = isNullActor(memory_address);
  recordNullTest(memory_address, "IsNull", result);
  return result;
}

// The negation of isNullActor, recorded under its own op name.
ActorWrapper::operator bool() {
  const bool result = !isNullActor(memory_address);
  recordNullTest(memory_address, "operator bool", result);
  return result;
}

Vector ActorWrapper::GetLocation() { return readActor(memory_address, "GetLocation", actorLocation); }
Rotator ActorWrapper::GetRotation() { return readActor(memory_address, "GetRotation", actorRotation); }
Vector ActorWrapper::GetAngularVelocity() {
  return readActor(memory_address, "GetAngularVelocity", [](SandboxHost& host, SandboxHost::ActorKind kind) {
    const auto& g = host.game();
    // Only a car has an angular velocity here; a camera handle reads zeros.
    return kind == SandboxHost::ActorKind::Car && g.car ? g.car->angularVelocity : Vector{};
  });
}

CameraWrapper::CameraWrapper(std::uintptr_t memoryAddress) : ActorWrapper(memoryAddress) {}
float CameraWrapper::GetFOV() {
  return readActor(memory_address, "GetFOV", [](SandboxHost& host, SandboxHost::ActorKind) {
    // 0 when the game has no camera.
    return host.game().camera ? host.game().camera->fov : 0.0f;
  });
}

CarWrapper::CarWrapper(std::uintptr_t memoryAddress) : ActorWrapper(memoryAddress) {}
ControllerInput CarWrapper::GetInput() {
  return readActor(memory_address, "GetInput", [](SandboxHost& host, SandboxHost::ActorKind) {
    // A default ControllerInput when the game has no car.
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
// Assignment copies only the address; both handles already count once.
CanvasWrapper& CanvasWrapper::operator=(const CanvasWrapper& other) = default;
CanvasWrapper::~CanvasWrapper() { countDown(HandleKind::Canvas); }

void CanvasWrapper::SetColor(LinearColor color) {
  // The canvas keeps no colour of its own; the call is only recorded.
  RecordScope record(hostAt(memory_address).recorder(), "SetColor");
  record.set("color", color);
}

Vector2 CanvasWrapper::GetSize() {
  SandboxHost& host = hostAt(memory_address);
  RecordScope record(host.recorder(), "GetSize");
  const Vector2 size = host.game().canvasSize;
  record.set("result", size);
  return size;
}

Vector2F CanvasWrapper::ProjectF(Vector location) {
  SandboxHost& host = hostAt(memory_address);
  RecordScope record(host.recorder(), "ProjectF");
  record.set("point", location);
  const auto& g = host.game();
  // With no camera in the game, projection uses a default CameraState instead of failing.
  const Vector2F result = sandbox::projectPoint(g.camera.value_or(sandbox::CameraState{}), g.canvasSize, location);
  record.set("result", result);
  return result;
}

void CanvasWrapper::DrawLine(Vector2F start, Vector2F end) {
  // Lines are only recorded, with endpoints as given; nothing is drawn.
  RecordScope record(hostAt(memory_address).recorder(), "DrawLine");
  record.set("from", start);
  record.set("to", end);
}

void CanvasWrapper::DrawLine(Vector2F start, Vector2F end, float width) {
  RecordScope record(hostAt(memory_address).recorder(), "DrawLine");
  record.set("from", start);
  record.set("to", end);
  // Only this overload records a width, so a trace tells the two calls apart by that field.
  record.set("width", width);
}
