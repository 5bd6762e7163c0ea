// Paints the scene under the plugin's lines: sky and ground split at the horizon, a ground grid and
// the car as a wire box with its nose marked, all as the frame's camera sees them (projection.h).
//
// The ground is the plane Z = 0 with grid lines every kGridSpacing world units; the car box is
// kCarLength x kCarWidth x kCarHeight world units centred on the car's location, turned by its
// Rotator. Scene lines are cut at kNearDepth in front of the camera before they are projected.
// Without a camera the canvas is plain sky; without a car no box is drawn.
#pragma once

#include <cairo.h>

#include "sandbox/host/game_state.h"

namespace sandbox {

struct SceneColor {
  double r, g, b;  // 0-1
};

inline constexpr SceneColor kSkyColor{30 / 255.0, 36 / 255.0, 48 / 255.0};
inline constexpr SceneColor kGroundColor{38 / 255.0, 50 / 255.0, 40 / 255.0};
inline constexpr double kGridSpacing = 256.0;  // world units
inline constexpr int kGridHalfCount = 20;      // grid lines each side of the car
inline constexpr double kCarLength = 118.0;    // world units, along the car's X (nose)
inline constexpr double kCarWidth = 84.0;      // along its Y
inline constexpr double kCarHeight = 36.0;     // along its Z
inline constexpr double kNearDepth = 1.0;      // world units

void paintScene(cairo_t* cr, const GameState& state);

}  // namespace sandbox
