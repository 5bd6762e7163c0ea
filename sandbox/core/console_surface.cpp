// The console's handles in the stand-in host: a variable's reads and writes, and the manager that
// registers, finds and logs.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "bakkesmod/wrappers/cvarmanagerwrapper.h"
#include "bakkesmod/wrappers/cvarwrapper.h"
#include "sandbox/core/host_surface.h"

using sandbox::HandleKind;
using sandbox::SandboxHost;
using namespace sandbox::surface;

// ---------------------------------------------------------------- CVarWrapper

CVarWrapper::CVarWrapper(std::uintptr_t memoryAddress) : memory_address(memoryAddress) { countUp(HandleKind::CVar); }
// Copies count up like fresh handles, matching the count down in each copy's destructor.
CVarWrapper::CVarWrapper(const CVarWrapper& other) : memory_address(other.memory_address) { countUp(HandleKind::CVar); }
CVarWrapper& CVarWrapper::operator=(CVarWrapper rhs) {
  std::swap(memory_address, rhs.memory_address);
  return *this;
}
CVarWrapper::~CVarWrapper() { countDown(HandleKind::CVar); }

// Address 0 is the null handle that getCvar returns for a name with no variable.
bool CVarWrapper::IsNull() { return memory_address == 0; }
CVarWrapper::operator bool() { return memory_address != 0; }

namespace {

// What a read on a null handle gives: zeros (LinearColor's own default leaves its channels unset).
template <typename Result>
Result zeroResult() {
  // Other result types are value-initialised, which gives false, 0 and 0.0f.
  if constexpr (std::is_same_v<Result, LinearColor>)
    return LinearColor(0, 0, 0, 0);
  else
    return Result{};
}

// The variable behind a handle, recording the read; null for a null handle (reads give zeros).
template <typename Call, typename Read>
auto readCvar(std::uintptr_t address, Read read) {
  using Result = decltype(read(std::declval<sandbox::ConsoleVariable&>()));
  // A null handle has no slot to reach a host through, so it reads zeros and nothing is recorded.
  if (address == 0) return zeroResult<Result>();
  auto* slot = cvarAt(address);
  // The variable is looked up by name on every read; if the name no longer finds one, the read
  // still gives zeros but is recorded.
  sandbox::ConsoleVariable* var = slot->host->cvars().find(slot->name);
  const Result result = var != nullptr ? read(*var) : zeroResult<Result>();
  // The record is made after the read, so it carries the value the caller gets back.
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
  // The float read returns the stored number directly; the bool, int and colour reads go through
  // the ConsoleVariables converters.
  return readCvar<sandbox::GetFloatValue>(memory_address, [](auto& v) { return v.number; });
}
LinearColor CVarWrapper::getColorValue() {
  return readCvar<sandbox::GetColorValue>(memory_address,
                                          [](auto& v) { return sandbox::ConsoleVariables::colorValue(v); });
}

void CVarWrapper::setValue(int value) {
  // A null handle neither records nor changes anything.
  if (memory_address == 0) return;
  auto* slot = cvarAt(memory_address);
  // The write is recorded before it is applied, so it appears in the trace even when the name no
  // longer finds a variable.
  record(*slot->host, [&] { return sandbox::SetValue{slot->name, value}; });
  sandbox::ConsoleVariables& cvars = slot->host->cvars();
  if (auto* var = cvars.find(slot->name)) cvars.setInt(*var, value);
}

void CVarWrapper::setValue(float value) {
  if (memory_address == 0) return;
  auto* slot = cvarAt(memory_address);
  record(*slot->host, [&] { return sandbox::SetValue{slot->name, value}; });
  sandbox::ConsoleVariables& cvars = slot->host->cvars();
  if (auto* var = cvars.find(slot->name)) cvars.setNumber(*var, value);
}

// As a player would type it; a value the variable refuses leaves it unchanged.
void CVarWrapper::setValue(std::string value) {
  if (memory_address == 0) return;
  auto* slot = cvarAt(memory_address);
  // The raw text is recorded, so a trace shows what was asked for even when the variable refuses
  // it.
  record(*slot->host, [&] { return sandbox::SetValue{slot->name, value}; });
  (void)slot->host->cvars().setFromText(slot->name, value);
}

void CVarWrapper::setValue(LinearColor value) {
  if (memory_address == 0) return;
  auto* slot = cvarAt(memory_address);
  record(*slot->host, [&] { return sandbox::SetValue{slot->name, value}; });
  sandbox::ConsoleVariables& cvars = slot->host->cvars();
  if (auto* var = cvars.find(slot->name)) cvars.setColor(*var, value);
}

// ---------------------------------------------------------------- CVarManagerWrapper

CVarManagerWrapper::CVarManagerWrapper(std::uintptr_t memoryAddress) : memory_address(memoryAddress) {}
// Manager copies are neither counted nor recorded, unlike the CVar and Canvas handles.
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
  // Whether this registration fails is decided before anything else is done.
  const bool fail = sandbox::HostSurface::nextRegistrationFails(host);
  sandbox::CvarRegistration registration{
      std::move(name), std::move(defaultValue), std::move(description), searchable, hasMin, min, hasMax, max,
      saveToCfg};
  // A refused registration is recorded with failed set and only then thrown, so the record is in
  // the trace before the exception leaves, and the variable is never registered.
  record(host, [&] { return sandbox::RegisterCvar{registration, fail}; });
  if (fail) throw std::runtime_error("sandbox: registerCvar refused " + registration.name);
  const sandbox::ConsoleVariable& var = host.cvars().registerCvar(registration);
  // `name` was moved into `registration`, so the handle's address is looked up by the name the
  // registry kept.
  return CVarWrapper(sandbox::HostSurface::cvarAddress(host, var.registration.name));
}

CVarWrapper CVarManagerWrapper::getCvar(std::string name) {
  SandboxHost& host = hostAt(memory_address);
  // An address of 0 means no variable has that name: the record says not found and a null handle
  // is returned.
  const std::uintptr_t address = sandbox::HostSurface::cvarAddress(host, name);
  record(host, [&] { return sandbox::GetCvar{std::move(name), address != 0}; });
  return CVarWrapper(address);
}

void CVarManagerWrapper::log(std::string text) {
  SandboxHost& host = hostAt(memory_address);
  // The record comes first because its lambda reads `text` by reference, and `text` is moved into
  // the log on the next line.
  record(host, [&] { return sandbox::Log{text}; });
  sandbox::HostSurface::appendLog(host, std::move(text));
}
