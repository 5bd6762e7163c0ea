// The host floor of a frame: the host calls one recorded frame made, replayed without the plugin.
//
// A frame's call records (sandbox/host/call_records.h) are turned once into a list of calls with their arguments;
// run() then makes exactly those calls through the same kinds of handles a plugin holds (cvar
// manager, game, camera, car, canvas), with none of the plugin's arithmetic in between. The time
// of run() is what the host itself costs for that frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bakkesmod/wrappers/GameWrapper.h"
#include "bakkesmod/wrappers/canvaswrapper.h"
#include "bakkesmod/wrappers/cvarmanagerwrapper.h"
#include "sandbox/host/call_records.h"

namespace bench {

class HostCallReplay {
 public:
  // Builds the replay from the records of one frame; on a record it cannot replay returns nothing
  // and a one-line `error` naming the op.
  static std::optional<HostCallReplay> fromRecords(const std::vector<sandbox::CallRecord>& frameCalls,
                                                   std::string& error);

  // One frame's host calls: a fresh canvas handle as the host makes for a frame, then every call.
  void run(std::uintptr_t hostAddress, CVarManagerWrapper& cvarManager, GameWrapper& game) const;

  // Allocations that the by-value name arguments of the frame's getCvar calls force by themselves
  // (names longer than the string's small buffer).
  std::int64_t nameArgumentAllocations() const;

  std::size_t callCount() const { return calls_.size(); }
  std::size_t lineCount() const;

 private:
  enum class Op {
    IsInFreeplay,
    GetCamera,
    GetLocalCar,
    IsNull,
    OperatorBool,
    GetFOV,
    GetLocation,
    GetRotation,
    GetAngularVelocity,
    GetInput,
    CvarBool,
    CvarInt,
    CvarFloat,
    CvarColor,
    CvarLookupOnly,
    GetSize,
    SetColor,
    ProjectF,
    DrawLine,
    DrawLineWidth,
  };
  struct Call {
    Op op;
    bool onCamera = false;  // actor ops: the camera, else the car
    std::string name;       // cvar ops
    Vector point{};
    Vector2F from{};
    Vector2F to{};
    float width = 0.0f;
    LinearColor color{0, 0, 0, 0};
  };
  std::vector<Call> calls_;
};

}  // namespace bench
