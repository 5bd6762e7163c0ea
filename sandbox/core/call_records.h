// Typed call records: one per host call a plugin makes, with its arguments and result, in the host's
// units (world units, canvas pixels, 0-255 colour channels, Rotator units); frame -1 is load and unload.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "bakkesmod/wrappers/wrapperstructs.h"
#include "sandbox/core/console_variables.h"

namespace sandbox {

// The actor a camera or car handle stands for.
enum class Actor { Camera, Car };

// ---- console variables and the console
struct RegisterCvar {
  static constexpr const char* kOp = "registerCvar";
  CvarRegistration registration;  // the nine arguments as passed
  bool failed = false;            // the host refused it (and threw)
};
struct GetCvar {
  static constexpr const char* kOp = "getCvar";
  std::string name;
  bool found = true;  // false: a null handle came back
};
struct GetBoolValue {
  static constexpr const char* kOp = "getBoolValue";
  std::string name;
  bool result = false;
};
struct GetIntValue {
  static constexpr const char* kOp = "getIntValue";
  std::string name;
  int result = 0;
};
struct GetFloatValue {
  static constexpr const char* kOp = "getFloatValue";
  std::string name;
  float result = 0.0f;
};
struct GetColorValue {
  static constexpr const char* kOp = "getColorValue";
  std::string name;
  LinearColor result{0, 0, 0, 0};
};
struct SetValue {
  static constexpr const char* kOp = "setValue";
  std::string name;
  std::variant<int, float, std::string, LinearColor> value;
};
struct Log {
  static constexpr const char* kOp = "log";
  std::string text;
};
// The plugin's cvar manager reference was destroyed.
struct CvarManagerReleased {
  static constexpr const char* kOp = "~CVarManagerWrapper";
};
// The plugin's game reference was destroyed, while the manager had this many users.
struct GameWrapperReleased {
  static constexpr const char* kOp = "~GameWrapper";
  long cvarManagerUseCount = 0;
};

// ---- game state
struct RegisterDrawable {
  static constexpr const char* kOp = "RegisterDrawable";
};
struct IsInFreeplay {
  static constexpr const char* kOp = "IsInFreeplay";
  bool result = false;
};
struct GetCamera {
  static constexpr const char* kOp = "GetCamera";
  bool found = false;  // false: a null handle came back
};
struct GetLocalCar {
  static constexpr const char* kOp = "GetLocalCar";
  bool found = false;
};
struct IsNull {
  static constexpr const char* kOp = "IsNull";
  Actor actor = Actor::Camera;
  bool result = false;
};
struct OperatorBool {
  static constexpr const char* kOp = "operator bool";
  Actor actor = Actor::Camera;
  bool result = false;
};
struct GetLocation {
  static constexpr const char* kOp = "GetLocation";
  Actor actor = Actor::Camera;
  Vector result{};
};
struct GetRotation {
  static constexpr const char* kOp = "GetRotation";
  Actor actor = Actor::Camera;
  Rotator result{};
};
struct GetAngularVelocity {
  static constexpr const char* kOp = "GetAngularVelocity";
  Actor actor = Actor::Car;
  Vector result{};  // world-space axis, radians per second
};
struct GetFOV {
  static constexpr const char* kOp = "GetFOV";
  Actor actor = Actor::Camera;
  float result = 0.0f;  // degrees
};
struct GetInput {
  static constexpr const char* kOp = "GetInput";
  Actor actor = Actor::Car;
  ControllerInput result{};
};

// ---- the canvas
struct GetSize {
  static constexpr const char* kOp = "GetSize";
  Vector2 result{};
};
struct SetColor {
  static constexpr const char* kOp = "SetColor";
  LinearColor color{0, 0, 0, 0};
};
struct ProjectF {
  static constexpr const char* kOp = "ProjectF";
  Vector point{};
  Vector2F result{};
};
struct DrawLine {
  static constexpr const char* kOp = "DrawLine";
  Vector2F from{};
  Vector2F to{};
  std::optional<float> width;  // only for the call with a width
};

using HostCall = std::variant<RegisterCvar, GetCvar, GetBoolValue, GetIntValue, GetFloatValue, GetColorValue, SetValue,
                              Log, CvarManagerReleased, GameWrapperReleased, RegisterDrawable, IsInFreeplay, GetCamera,
                              GetLocalCar, IsNull, OperatorBool, GetLocation, GetRotation, GetAngularVelocity, GetFOV,
                              GetInput, GetSize, SetColor, ProjectF, DrawLine>;

struct CallRecord {
  int frame = -1;
  HostCall call;
};

// The call's name as the host spells it ("getCvar", "DrawLine", "~GameWrapper", ...).
inline const char* opName(const HostCall& call) {
  return std::visit([](const auto& c) { return c.kOp; }, call);
}

// The record's call if it is a `Call`, else null.
template <typename Call>
const Call* callAs(const CallRecord& record) {
  return std::get_if<Call>(&record.call);
}

// Every `Call` of frame `frame` in `records`, in call order.
template <typename Call>
std::vector<Call> callsOf(const std::vector<CallRecord>& records, int frame) {
  std::vector<Call> out;
  for (const CallRecord& record : records)
    if (const Call* call = callAs<Call>(record); call != nullptr && record.frame == frame) out.push_back(*call);
  return out;
}

// Every `Call` in `records`, whatever its frame.
template <typename Call>
std::vector<Call> allCallsOf(const std::vector<CallRecord>& records) {
  std::vector<Call> out;
  for (const CallRecord& record : records)
    if (const Call* call = callAs<Call>(record)) out.push_back(*call);
  return out;
}

}  // namespace sandbox
