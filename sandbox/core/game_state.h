// What the sandbox host reports about the game for one frame: freeplay, camera, local car, canvas.
#pragma once

#include <optional>

#include "bakkesmod/wrappers/wrapperstructs.h"

namespace sandbox {

struct CameraState {
  Vector location{};   // world units
  Rotator rotation{};  // pitch, yaw, roll; 65536 units a turn
  float fov = 90.0f;   // horizontal field of view, degrees
};

struct CarState {
  Vector location{};  // world units
  Rotator rotation{};
  Vector angularVelocity{};  // world-space axis; length is the spin rate (radians per second)
  ControllerInput input{};
};

struct GameState {
  bool freeplay = true;
  std::optional<CameraState> camera;  // none: GetCamera gives a null handle
  std::optional<CarState> car;        // none: GetLocalCar gives a null handle
  Vector2 canvasSize{1920, 1080};     // pixels
};

}  // namespace sandbox
