// The host floor of a frame: the host calls one recorded frame made, replayed without the plugin.
//
// A frame's call records (sandbox/core/call_records.h) are turned once into a list of calls with their arguments;
// run() then makes exactly those calls through the same kinds of handles a plugin holds (cvar
// manager, game, camera, car, canvas), with none of the plugin's arithmetic in between, and then
// the handle copies and releases the frame made beyond those calls (a canvas handle for each draw,
// the host's own copies on the way into the drawable): the host's value-object convention makes
// them host calls too. The time of run() is what the host itself costs for that frame.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bakkesmod/wrappers/GameWrapper.h"
#include "bakkesmod/wrappers/canvaswrapper.h"
#include "bakkesmod/wrappers/cvarmanagerwrapper.h"
#include "bench/bench_scene.h"
#include "sandbox/core/call_records.h"
#include "sandbox/core/sandbox_host.h"

namespace bench {

// Host handles made, by kind (sandbox::HandleKind): each construction and copy counts once, and
// each is released again.
using HandleCounts = std::array<long, static_cast<std::size_t>(sandbox::HandleKind::Count)>;

// The handles of each kind that `work()` makes.
template <typename Work>
HandleCounts countHandlesMade(Work&& work) {
  HandleCounts before{};
  for (std::size_t kind = 0; kind < before.size(); ++kind)
    before[kind] = sandbox::handlesMade(static_cast<sandbox::HandleKind>(kind));
  work();
  HandleCounts made{};
  for (std::size_t kind = 0; kind < made.size(); ++kind)
    made[kind] = sandbox::handlesMade(static_cast<sandbox::HandleKind>(kind)) - before[kind];
  return made;
}

// A handle kind's name in messages: "console variable", "canvas", "camera", "car".
const char* handleKindName(std::size_t kind);

class HostCallReplay {
 public:
  // The floor of one frame of `scene`, bound to its host and the plugin's own manager and game
  // handles: records one frame, builds its calls, and counts the handles a settled frame makes to
  // replay the same number of each kind. On a record it cannot replay, or a frame whose handles it
  // cannot match, returns nothing and a one-line `error`.
  static std::optional<HostCallReplay> ofFrame(BenchScene& scene, std::string& error);

  // One frame's host calls: a fresh canvas handle as the host makes for a frame, every call, then
  // the frame's other handle copies and releases.
  void run() const;

  // Allocations that the by-value name arguments of the frame's getCvar calls force by themselves
  // (names longer than the string's small buffer).
  std::int64_t nameArgumentAllocations() const;

  std::size_t callCount() const { return calls_.size(); }
  std::size_t lineCount() const;
  // Handle copies made after the calls, all kinds together.
  long handleCopyCount() const;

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
  // Builds the calls from the records of one frame; on a record it cannot replay returns nothing
  // and a one-line `error` naming the op.
  static std::optional<HostCallReplay> fromRecords(const std::vector<sandbox::CallRecord>& frameCalls,
                                                   std::string& error);

  std::vector<Call> calls_;
  HandleCounts copies_{};  // made after the calls, by kind
  std::uintptr_t hostAddress_ = 0;
  CVarManagerWrapper* cvarManager_ = nullptr;
  GameWrapper* game_ = nullptr;
};

}  // namespace bench
