// One frame's host state and settings drawn from a fuzzer's bytes, as frame_pass_fuzz reads them.
//
// Shared with the corpus replay test, which must decode each committed input exactly as the fuzzer
// does. Positions in world units, angles in host units, the field of view in degrees.
#pragma once

#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "sandbox/core/console_variables.h"
#include "sandbox/core/game_state.h"
#include "sandbox/core/sandbox_host.h"

namespace fuzz {

// Every setting starts from its default, so that an input replays on its own; exhausted input
// keeps the defaults. `names` in registration order.
inline void setSettings(FuzzInput& in, sandbox::ConsoleVariables& cvars, const std::vector<std::string>& names) {
  auto& p = in.provider();
  for (const std::string& name : names) {
    sandbox::ConsoleVariable& var = *cvars.find(name);
    (void)cvars.setFromText(name, var.registration.defaultValue);
    if (!p.ConsumeBool()) continue;
    if (var.isColor) {
      cvars.setColor(var,
                     LinearColor{in.untrackedFloat(), in.untrackedFloat(), in.untrackedFloat(), in.untrackedFloat()});
    } else {
      const auto& r = var.registration;
      const int lo = r.hasMin ? static_cast<int>(r.min) : -1000;
      const int hi = r.hasMax ? static_cast<int>(r.max) : 1000;
      cvars.setInt(var, p.ConsumeIntegralInRange(lo, hi));
    }
  }
}

inline Vector2 frameCanvasSize(FuzzedDataProvider& p) {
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

// Sets the settings, then the game state (freeplay, canvas, camera and car present or not).
inline void applyFrameInput(FuzzInput& in, sandbox::SandboxHost& host, const std::vector<std::string>& names) {
  auto& p = in.provider();
  setSettings(in, host.cvars(), names);

  sandbox::GameState game;
  game.freeplay = in.usuallyTrue();
  game.canvasSize = frameCanvasSize(p);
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
  host.game() = game;
}

}  // namespace fuzz
