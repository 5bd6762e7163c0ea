// The preview's chase camera: behind, left of and above the car along a fixed heading (its starting
// yaw, so the car's own turning shows against the scene), looking just ahead of it, where the guides sit.
#pragma once

#include <cstdint>

#include "sandbox/core/game_state.h"

namespace sandbox {

struct ChaseCamera {
  static constexpr double kBack = 270.0;  // world units
  static constexpr double kSide = 80.0;   // world units, to the left of the heading
  static constexpr double kUp = 65.0;     // world units
  static constexpr double kAhead = 30.0;  // world units
  static constexpr float kFov = 55.0f;    // degrees

  // `headingYaw`: Rotator units (65536 a turn).
  static CameraState follow(Vector carLocation, std::int32_t headingYaw);
};

}  // namespace sandbox
