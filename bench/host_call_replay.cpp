/*
 * Turns one recorded plugin frame into a flat list of host calls that can run without the plugin,
 * giving the floor a frame is measured against. ofFrame records a frame through BenchScene,
 * fromRecords maps each record to an Op, and ofFrame then borrows the plugin's own console manager
 * and game wrapper. run() replays the calls through those same objects, holds the camera and car
 * handles as a plugin's locals would, and ends with the extra handle copies the frame made.
 * ofFrame rejects the replay when its handle counts per kind differ from the frame's.
 */
#include "bench/host_call_replay.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <new>
#include <type_traits>
#include <variant>

#include "bakkesmod/wrappers/GameObject/CameraWrapper.h"
#include "bakkesmod/wrappers/GameObject/CarWrapper.h"
#include "bakkesmod/wrappers/cvarwrapper.h"
#include "bench/allocation_counter.h"

namespace bench {
namespace {

// DoNotOptimize keeps the optimizer from dropping a replayed call whose result is otherwise
// unused.
template <typename T>
void keep(T value) {
  benchmark::DoNotOptimize(value);
}

// An actor handle held from the host call that made it until the frame's end, as a plugin's local
// variable holds it. std::optional would copy it in (the handles have no move constructor), one
// handle more than the frame makes.
template <typename Actor>
class HeldActor {
 public:
  HeldActor() = default;
  HeldActor(const HeldActor&) = delete;
  HeldActor& operator=(const HeldActor&) = delete;
  ~HeldActor() { release(); }

  // `get()` returns the handle by value; it is built in place here.
  template <typename Get>
  void take(Get get) {
    release();
    // The handle is built directly from get()'s returned value in the storage, with no extra copy;
    // calling take again first destroys the previous handle, as reassigning a local would.
    actor_ = new (storage_) Actor(get());
  }
  Actor* get() const { return actor_; }

 private:
  void release() {
    // The object was made with placement new, so it is destroyed by an explicit destructor call
    // and its storage is never freed.
    if (actor_ != nullptr) actor_->~Actor();
    actor_ = nullptr;
  }
  // Raw storage aligned for Actor; actor_ is non-null exactly while an Actor lives in it.
  alignas(Actor) unsigned char storage_[sizeof(Actor)];
  Actor* actor_ = nullptr;
};

// Turns a HandleKind into the index used for copies_ and for HandleCounts.
constexpr std::size_t kindIndex(sandbox::HandleKind kind) { return static_cast<std::size_t>(kind); }

// Makes and releases `count` copies of `handle`.
template <typename Handle>
void copyAndRelease(const Handle& handle, long count) {
  // A zero or negative count makes no copies.
  for (long i = 0; i < count; ++i) {
    const Handle copy(handle);
    benchmark::DoNotOptimize(&copy);
  }
}

}  // namespace

// Count marks the end of the kinds and falls through to "unknown", as does any value past it.
const char* handleKindName(std::size_t kind) {
  switch (static_cast<sandbox::HandleKind>(kind)) {
    case sandbox::HandleKind::CVar:
      return "console variable";
    case sandbox::HandleKind::Canvas:
      return "canvas";
    case sandbox::HandleKind::Camera:
      return "camera";
    case sandbox::HandleKind::Car:
      return "car";
    case sandbox::HandleKind::Count:
      break;
  }
  return "unknown";
}

std::optional<HostCallReplay> HostCallReplay::ofFrame(BenchScene& scene, std::string& error) {
  auto replay = fromRecords(scene.recordFrame(), error);
  if (!replay) return std::nullopt;
  // run() builds its canvas handle from this address.
  replay->hostAddress_ = reinterpret_cast<std::uintptr_t>(&scene.host());
  // The plugin's own references, so that the calls go through the very same handles.
  replay->cvarManager_ = scene.plugin().plugin()->cvarManager.get();
  replay->game_ = scene.plugin().plugin()->gameWrapper.get();
  // Settled frames and floors: the host's first look-up of a name makes its slot.
  scene.frame();
  replay->run();
  const HandleCounts frame = countHandlesMade([&] { scene.frame(); });
  const HandleCounts calls = countHandlesMade([&] { replay->run(); });
  // Copies per kind are the handles the frame made beyond those its calls made. For example, if
  // the frame makes 5 canvas handles and the bare calls make 1, run() makes 4 copies at its end.
  for (std::size_t kind = 0; kind < frame.size(); ++kind) replay->copies_[kind] = frame[kind] - calls[kind];
  const HandleCounts floor = countHandlesMade([&] { replay->run(); });
  // The floor is measured with the copies set above, so each kind must now match the frame
  // exactly; any mismatch, including a kind where the calls alone made more handles than the
  // frame, fails the whole replay.
  for (std::size_t kind = 0; kind < frame.size(); ++kind) {
    if (floor[kind] == frame[kind]) continue;
    error = fmt::format("the frame made {} {} handles and its floor {}: the floor cannot replay them", frame[kind],
                        handleKindName(kind), floor[kind]);
    return std::nullopt;
  }
  return replay;
}

std::optional<HostCallReplay> HostCallReplay::fromRecords(const std::vector<sandbox::CallRecord>& frameCalls,
                                                          std::string& error) {
  // Each record becomes one Call, except that a console look-up followed by a read of the same
  // variable becomes a single Call.
  HostCallReplay replay;
  for (std::size_t i = 0; i < frameCalls.size(); ++i) {
    const sandbox::HostCall& record = frameCalls[i].call;
    Call call{};
    bool known = true;
    std::visit(
        [&](const auto& c) {
          using C = std::decay_t<decltype(c)>;
          // Only records that carry an actor field set onCamera; for all others it stays false.
          if constexpr (requires { c.actor; }) call.onCamera = c.actor == sandbox::Actor::Camera;
          if constexpr (std::is_same_v<C, sandbox::IsInFreeplay>)
            call.op = Op::IsInFreeplay;
          else if constexpr (std::is_same_v<C, sandbox::GetCamera>)
            call.op = Op::GetCamera;
          else if constexpr (std::is_same_v<C, sandbox::GetLocalCar>)
            call.op = Op::GetLocalCar;
          else if constexpr (std::is_same_v<C, sandbox::IsNull>)
            call.op = Op::IsNull;
          else if constexpr (std::is_same_v<C, sandbox::OperatorBool>)
            call.op = Op::OperatorBool;
          else if constexpr (std::is_same_v<C, sandbox::GetFOV>)
            call.op = Op::GetFOV;
          else if constexpr (std::is_same_v<C, sandbox::GetLocation>)
            call.op = Op::GetLocation;
          else if constexpr (std::is_same_v<C, sandbox::GetRotation>)
            call.op = Op::GetRotation;
          else if constexpr (std::is_same_v<C, sandbox::GetAngularVelocity>)
            call.op = Op::GetAngularVelocity;
          else if constexpr (std::is_same_v<C, sandbox::GetInput>)
            call.op = Op::GetInput;
          else if constexpr (std::is_same_v<C, sandbox::GetSize>)
            call.op = Op::GetSize;
          else if constexpr (std::is_same_v<C, sandbox::SetColor>) {
            call.op = Op::SetColor;
            call.color = c.color;
          } else if constexpr (std::is_same_v<C, sandbox::ProjectF>) {
            call.op = Op::ProjectF;
            call.point = c.point;
          } else if constexpr (std::is_same_v<C, sandbox::DrawLine>) {
            call.from = c.from;
            call.to = c.to;
            // A recorded width picks the three-argument DrawLine overload; without one the width
            // stays 0 and is not used.
            call.op = c.width ? Op::DrawLineWidth : Op::DrawLine;
            call.width = c.width.value_or(0.0f);
          } else if constexpr (std::is_same_v<C, sandbox::GetCvar>) {
            call.name = c.name;
            // A look-up and the read right after it on the same variable form one step: the plugin
            // releases the variable's handle as soon as it has read it.
            call.op = Op::CvarLookupOnly;
            // Example: GetCvar("qdr_segmentnum") followed by GetIntValue on the same name becomes
            // CvarInt. A read of another name, or no record after the look-up, leaves
            // CvarLookupOnly.
            if (i + 1 < frameCalls.size()) {
              const sandbox::HostCall& next = frameCalls[i + 1].call;
              auto sameName = [&](const auto* read) { return read != nullptr && read->name == c.name; };
              if (sameName(std::get_if<sandbox::GetBoolValue>(&next))) call.op = Op::CvarBool;
              if (sameName(std::get_if<sandbox::GetIntValue>(&next))) call.op = Op::CvarInt;
              if (sameName(std::get_if<sandbox::GetFloatValue>(&next))) call.op = Op::CvarFloat;
              if (sameName(std::get_if<sandbox::GetColorValue>(&next))) call.op = Op::CvarColor;
              // Advancing the loop index here skips the merged read record, so it is not mapped a
              // second time.
              if (call.op != Op::CvarLookupOnly) ++i;
            }
          } else {
            known = false;
          }
        },
        record);
    // A single unmapped record fails the whole replay; the message gives its index and the host
    // call's name.
    if (!known) {
      error = fmt::format("frame record {}: no replay for host call '{}'", i, sandbox::opName(record));
      return std::nullopt;
    }
    replay.calls_.push_back(std::move(call));
  }
  return replay;
}

void HostCallReplay::run() const {
  // These pointers come from ofFrame, so run() needs a replay built by ofFrame.
  CVarManagerWrapper& cvarManager = *cvarManager_;
  GameWrapper& game = *game_;
  CanvasWrapper canvas(hostAddress_);
  HeldActor<CameraWrapper> heldCamera;
  // Both handles live until the end of run(), as a plugin's locals live until the end of its
  // frame.
  HeldActor<CarWrapper> heldCar;
  for (const Call& call : calls_) {
    // Read again on every call, because GetCamera or GetLocalCar may have replaced the held
    // handle.
    CameraWrapper* camera = heldCamera.get();
    CarWrapper* car = heldCar.get();
    // Null when the call's actor has not been fetched yet; the calls that use it are then skipped.
    ActorWrapper* actor = call.onCamera ? static_cast<ActorWrapper*>(camera) : car;
    switch (call.op) {
      case Op::IsInFreeplay:
        keep(game.IsInFreeplay());
        break;
      case Op::GetCamera:
        heldCamera.take([&] { return game.GetCamera(); });
        break;
      case Op::GetLocalCar:
        heldCar.take([&] { return game.GetLocalCar(); });
        break;
      case Op::IsNull:
        if (actor != nullptr) keep(actor->IsNull());
        break;
      case Op::OperatorBool:
        if (actor != nullptr) keep(static_cast<bool>(*actor));
        break;
      case Op::GetFOV:
        if (camera) keep(camera->GetFOV());
        break;
      case Op::GetLocation:
        // onCamera picks the camera or the car; either call is skipped when that handle is not
        // held.
        if (call.onCamera && camera) keep(camera->GetLocation());
        if (!call.onCamera && car) keep(car->GetLocation());
        break;
      case Op::GetRotation:
        if (call.onCamera && camera) keep(camera->GetRotation());
        if (!call.onCamera && car) keep(car->GetRotation());
        break;
      case Op::GetAngularVelocity:
        if (actor != nullptr) keep(actor->GetAngularVelocity());
        break;
      case Op::GetInput:
        if (car) keep(car->GetInput());
        break;
      case Op::CvarBool:
        keep(cvarManager.getCvar(call.name).getBoolValue());
        break;
      case Op::CvarInt:
        keep(cvarManager.getCvar(call.name).getIntValue());
        break;
      case Op::CvarFloat:
        keep(cvarManager.getCvar(call.name).getFloatValue());
        break;
      case Op::CvarColor:
        keep(cvarManager.getCvar(call.name).getColorValue());
        break;
      case Op::CvarLookupOnly:
        // A look-up with no merged read still uses the returned handle once, so the look-up's
        // result is not discarded.
        keep(cvarManager.getCvar(call.name).IsNull());
        break;
      case Op::GetSize:
        keep(canvas.GetSize());
        break;
      case Op::SetColor:
        canvas.SetColor(call.color);
        break;
      case Op::ProjectF:
        keep(canvas.ProjectF(call.point));
        break;
      case Op::DrawLine:
        canvas.DrawLine(call.from, call.to);
        break;
      case Op::DrawLineWidth:
        canvas.DrawLine(call.from, call.to, call.width);
        break;
    }
  }
  // The extra copies come after all calls; the canvas is always copied, while the camera and car
  // are copied only if they were fetched.
  copyAndRelease(canvas, copies_[kindIndex(sandbox::HandleKind::Canvas)]);
  if (heldCamera.get() != nullptr) copyAndRelease(*heldCamera.get(), copies_[kindIndex(sandbox::HandleKind::Camera)]);
  if (heldCar.get() != nullptr) copyAndRelease(*heldCar.get(), copies_[kindIndex(sandbox::HandleKind::Car)]);
}

// Counts the allocations made by building a std::string from each call's name. Calls without a
// name, which is every call except the console look-ups, are skipped.
std::int64_t HostCallReplay::nameArgumentAllocations() const {
  std::int64_t total = 0;
  for (const Call& call : calls_) {
    if (call.name.empty()) continue;
    total += countAllocations([&] {
      const std::string argument(call.name.c_str());
      benchmark::DoNotOptimize(argument.data());
    });
  }
  return total;
}

// Total of the per-kind copies that run() makes after its calls.
long HostCallReplay::handleCopyCount() const {
  long total = 0;
  for (const long count : copies_) total += count;
  return total;
}

// Lines drawn with and without a width both count.
std::size_t HostCallReplay::lineCount() const {
  std::size_t lines = 0;
  for (const Call& call : calls_) lines += call.op == Op::DrawLine || call.op == Op::DrawLineWidth ? 1 : 0;
  return lines;
}

}  // namespace bench
