#include "host_call_replay.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "allocation_counter.h"
#include "bakkesmod/wrappers/GameObject/CameraWrapper.h"
#include "bakkesmod/wrappers/GameObject/CarWrapper.h"
#include "bakkesmod/wrappers/cvarwrapper.h"
#include "recorder.h"

namespace bench {
namespace {

using sandbox::TraceJson;

Vector vectorOf(const TraceJson& j) { return Vector{j[0].get<float>(), j[1].get<float>(), j[2].get<float>()}; }
Vector2F pointOf(const TraceJson& j) { return Vector2F{j[0].get<float>(), j[1].get<float>()}; }
LinearColor colorOf(const TraceJson& j) {
  return LinearColor{j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j[3].get<float>()};
}

template <typename T>
void keep(T value) {
  benchmark::DoNotOptimize(value);
}

}  // namespace

std::optional<HostCallReplay> HostCallReplay::fromTrace(const std::vector<TraceJson>& frameCalls, std::string& error) {
  HostCallReplay replay;
  for (std::size_t i = 0; i < frameCalls.size(); ++i) {
    const TraceJson& record = frameCalls[i];
    const std::string op = record["op"].get<std::string>();
    Call call{};
    if (record.contains("actor")) call.onCamera = record["actor"] == "camera";
    if (op == "IsInFreeplay") {
      call.op = Op::IsInFreeplay;
    } else if (op == "GetCamera") {
      call.op = Op::GetCamera;
    } else if (op == "GetLocalCar") {
      call.op = Op::GetLocalCar;
    } else if (op == "IsNull") {
      call.op = Op::IsNull;
    } else if (op == "operator bool") {
      call.op = Op::OperatorBool;
    } else if (op == "GetFOV") {
      call.op = Op::GetFOV;
    } else if (op == "GetLocation") {
      call.op = Op::GetLocation;
    } else if (op == "GetRotation") {
      call.op = Op::GetRotation;
    } else if (op == "GetAngularVelocity") {
      call.op = Op::GetAngularVelocity;
    } else if (op == "GetInput") {
      call.op = Op::GetInput;
    } else if (op == "getCvar") {
      call.name = record["name"].get<std::string>();
      // A look-up and the read right after it on the same variable form one step: the plugin
      // releases the variable's handle as soon as it has read it.
      call.op = Op::CvarLookupOnly;
      if (i + 1 < frameCalls.size() && frameCalls[i + 1].contains("name") &&
          frameCalls[i + 1]["name"] == record["name"]) {
        const std::string read = frameCalls[i + 1]["op"].get<std::string>();
        if (read == "getBoolValue") call.op = Op::CvarBool;
        if (read == "getIntValue") call.op = Op::CvarInt;
        if (read == "getFloatValue") call.op = Op::CvarFloat;
        if (read == "getColorValue") call.op = Op::CvarColor;
        if (call.op != Op::CvarLookupOnly) ++i;
      }
    } else if (op == "GetSize") {
      call.op = Op::GetSize;
    } else if (op == "SetColor") {
      call.op = Op::SetColor;
      call.color = colorOf(record["color"]);
    } else if (op == "ProjectF") {
      call.op = Op::ProjectF;
      call.point = vectorOf(record["point"]);
    } else if (op == "DrawLine") {
      call.from = pointOf(record["from"]);
      call.to = pointOf(record["to"]);
      call.op = record.contains("width") ? Op::DrawLineWidth : Op::DrawLine;
      if (record.contains("width")) call.width = record["width"].get<float>();
    } else {
      error = fmt::format("frame record {}: no replay for host call '{}'", i, op);
      return std::nullopt;
    }
    replay.calls_.push_back(std::move(call));
  }
  return replay;
}

void HostCallReplay::run(std::uintptr_t hostAddress, CVarManagerWrapper& cvarManager, GameWrapper& game) const {
  CanvasWrapper canvas(hostAddress);
  std::optional<CameraWrapper> camera;
  std::optional<CarWrapper> car;
  for (const Call& call : calls_) {
    ActorWrapper* actor = nullptr;
    if (call.onCamera && camera) actor = &*camera;
    if (!call.onCamera && car) actor = &*car;
    switch (call.op) {
      case Op::IsInFreeplay:
        keep(game.IsInFreeplay());
        break;
      case Op::GetCamera:
        camera.emplace(game.GetCamera());
        break;
      case Op::GetLocalCar:
        car.emplace(game.GetLocalCar());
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
}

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

std::size_t HostCallReplay::lineCount() const {
  std::size_t lines = 0;
  for (const Call& call : calls_) lines += call.op == Op::DrawLine || call.op == Op::DrawLineWidth ? 1 : 0;
  return lines;
}

}  // namespace bench
