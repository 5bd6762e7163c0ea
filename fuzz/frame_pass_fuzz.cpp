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

#include "fuzz/frame_pass_input.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/trace_checks.h"
#include "sandbox/core/module_loader.h"
#include "sandbox/core/sandbox_host.h"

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
    auto plugin = sandbox::LoadedPlugin::load(sandbox::defaultModulePath(), created->host);
    if (!plugin) {
      std::fprintf(stderr, "frame_pass_fuzz: %s\n", plugin.error().c_str());
      std::exit(2);
    }
    created->plugin = std::move(*plugin);
    for (const auto* var : created->host.cvars().all()) created->settings.push_back(var->registration.name);
    return created;
  }();
  return *s;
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
  fuzz::applyFrameInput(in, s.host, s.settings);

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
