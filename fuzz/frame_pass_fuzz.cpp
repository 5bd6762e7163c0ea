// Fuzz target: the overlay's frame pass, through the loaded module, under arbitrary host state.
//
// Each input sets every setting somewhere in its registered range (colours to any floats), the
// game state (freeplay, camera and car present or not, their values including NaN and infinities)
// and the canvas size (including 0), then runs one host frame. Invariants: no crash or sanitizer
// report; every handle the frame took is released; when every host value is finite, every point a
// clipped line projects and every canvas line end is finite; when they are also of modest size
// (fuzz_input.h), the same holds for the arrow cones, which are not clipped.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "module_loader.h"
#include "sandbox_host.h"
#include "trace_checks.h"

namespace {

struct Session {
  // The host first, so that it outlives the plugin.
  sandbox::SandboxHost host;
  std::unique_ptr<sandbox::LoadedPlugin> plugin;
  std::vector<std::string> settings;  // registration order
};

Session& session() {
  static Session* s = [] {
    auto* created = new Session;
    std::string error;
    created->plugin = sandbox::LoadedPlugin::load(sandbox::defaultModulePath(), created->host, error);
    if (!created->plugin) {
      std::fprintf(stderr, "frame_pass_fuzz: %s\n", error.c_str());
      std::exit(2);
    }
    for (const auto* var : created->host.cvars().all()) created->settings.push_back(var->registration.name);
    return created;
  }();
  return *s;
}

void setSettings(fuzz::FuzzInput& in, sandbox::ConsoleVariables& cvars, const std::vector<std::string>& names) {
  auto& p = in.provider();
  for (const std::string& name : names) {
    sandbox::ConsoleVariable& var = *cvars.find(name);
    // Every input starts from the defaults, so that a finding replays on its own; exhausted input
    // keeps them.
    (void)cvars.setFromText(name, var.registration.defaultValue);
    if (!p.ConsumeBool()) continue;
    if (var.isColor) {
      sandbox::ConsoleVariables::setColor(
          var, LinearColor{in.untrackedFloat(), in.untrackedFloat(), in.untrackedFloat(), in.untrackedFloat()});
    } else {
      const auto& r = var.registration;
      const int lo = r.hasMin ? static_cast<int>(r.min) : -1000;
      const int hi = r.hasMax ? static_cast<int>(r.max) : 1000;
      sandbox::ConsoleVariables::setInt(var, p.ConsumeIntegralInRange(lo, hi));
    }
  }
}

Vector2 canvasSize(FuzzedDataProvider& p) {
  switch (p.ConsumeIntegralInRange(0, 5)) {
    case 0:
      return Vector2{1920, 1080};
    case 1:
      return Vector2{0, 0};
    case 2:
      return Vector2{0, 1080};
    case 3:
      return Vector2{1920, 0};
    case 4:
      return Vector2{p.ConsumeIntegral<std::int32_t>(), p.ConsumeIntegral<std::int32_t>()};
    default:
      return Vector2{p.ConsumeIntegralInRange(1, 8192), p.ConsumeIntegralInRange(1, 8192)};
  }
}

// The frame's host state and settings, printed with a finding so that it can be replayed by hand.
std::string describe(sandbox::SandboxHost& host) {
  const sandbox::GameState& g = host.game();
  using Json = nlohmann::ordered_json;
  auto vector = [](Vector v) { return Json::array({v.X, v.Y, v.Z}); };
  auto rotator = [](Rotator r) { return Json::array({r.Pitch, r.Yaw, r.Roll}); };
  Json state;
  state["freeplay"] = g.freeplay;
  state["canvas"] = Json::array({g.canvasSize.X, g.canvasSize.Y});
  if (g.camera) {
    state["camera"]["location"] = vector(g.camera->location);
    state["camera"]["rotation"] = rotator(g.camera->rotation);
    state["camera"]["fov"] = g.camera->fov;
  }
  if (g.car) {
    state["car"]["location"] = vector(g.car->location);
    state["car"]["rotation"] = rotator(g.car->rotation);
    state["car"]["angularVelocity"] = vector(g.car->angularVelocity);
    state["car"]["input"] = Json::array({g.car->input.Steer, g.car->input.Pitch});
  }
  for (const auto* var : host.cvars().all()) state["cvars"][var->registration.name] = var->text;
  return state.dump();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  session();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Session& s = session();
  fuzz::FuzzInput in(data, size);
  auto& p = in.provider();
  setSettings(in, s.host.cvars(), s.settings);

  sandbox::GameState game;
  game.freeplay = in.usuallyTrue();
  game.canvasSize = canvasSize(p);
  if (in.usuallyTrue()) {
    sandbox::CameraState camera;
    camera.location = in.hostVector();
    camera.rotation = in.rotator();
    camera.fov = p.ConsumeBool() ? in.hostFloat() : p.ConsumeFloatingPointInRange(1.0f, 179.0f);
    game.camera = camera;
  }
  if (in.usuallyTrue()) {
    sandbox::CarState car;
    car.location = in.hostVector();
    car.rotation = in.rotator();
    car.angularVelocity = in.hostVector();
    car.input.Steer = p.ConsumeBool() ? in.hostFloat() : p.ConsumeFloatingPointInRange(-1.0f, 1.0f);
    car.input.Pitch = p.ConsumeBool() ? in.hostFloat() : p.ConsumeFloatingPointInRange(-1.0f, 1.0f);
    game.car = car;
  }
  s.host.game() = game;

  s.host.recorder().clear();
  const long handlesBefore = sandbox::liveHandleTotal();
  s.host.runFrame(0);
  const auto& calls = s.host.calls();
  if (sandbox::liveHandleTotal() != handlesBefore)
    fuzz::fail("the frame left host handles alive", calls.empty() ? nullptr : &calls.back());

  if (in.allFinite()) {
    for (const auto& run : fuzz::drawRuns(calls)) {
      if (!run.isWorldLine() && !in.allModest()) continue;
      if (const auto* bad = fuzz::firstNonFinite(run)) {
        std::fprintf(stderr, "host state: %s\n", describe(s.host).c_str());
        fuzz::fail(run.isWorldLine() ? "non-finite point or line from a clipped line"
                                     : "non-finite point or line from an arrow cone",
                   bad);
      }
    }
  }
  s.host.recorder().clear();
  return 0;
}
