// The preview's chase camera: behind, beside and above a floating car, looking at it.
//
// The camera keeps the heading it is given (the car's starting yaw) and follows the car's location,
// so the car's own turning stays visible against the scene: it sits kBack world units behind the car
// along that heading, kSide units to its left and kUp units above it, looking at the point kAhead units
// ahead of the car (where the plugin's guides sit), with a horizontal field of view of kFov degrees and
// no roll.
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

// The Rotator (no roll) that looks from `from` towards `to`; straight ahead (+X) if they coincide.
Rotator lookAtRotator(Vector from, Vector to);

}  // namespace sandbox
