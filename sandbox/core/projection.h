// The sandbox canvas's perspective projection and the camera frame it is built on.
//
// Camera frame: a Rotator (pitch, yaw, roll; 65536 units a turn) turns the world axes as
// yaw about +Z, then pitch about +Y (positive pitch lifts +X towards +Z), then roll about +X
// (applied first; positive roll takes +Y towards -Z). Forward is the image of +X, right of +Y,
// up of +Z. Computed in double precision, independently of the plugin's own rotation math.
//
// Projection of a world point P onto a W x H canvas, camera at C with horizontal field of view
// fov (degrees): d = P - C; depth = d.forward, x = d.right, y = d.up;
// focal = (W / 2) / tan(fov / 2); canvas = (W / 2 + focal * x / depth, H / 2 - focal * y / depth).
// The horizontal field of view spans the canvas width; the vertical one follows from the aspect ratio.
// Defined for every input:
//  - a point behind the camera (negative depth) is divided by its negative depth, which mirrors it
//    through the canvas centre, as a game's projection does: this is why plugins clip first;
//  - a depth whose magnitude is below 1e-3 world units is taken as +-1e-3 (never a division by 0);
//  - each result coordinate is clamped to [-1e7, 1e7] pixels, so finite input gives finite output;
//  - a non-finite input coordinate, field of view or canvas size gives NaN coordinates.
// A field of view outside (0, 180) degrees is clamped to [1e-3, 179.999].
#pragma once

#include "bakkesmod/wrappers/wrapperstructs.h"
#include "sandbox/core/game_state.h"
#include "sandbox/core/vec3.h"

namespace sandbox {

// Angles: the one pi of the sandbox, and Rotator units (65536 a turn) against radians.
inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kRadiansPerUnit = 2.0 * kPi / 65536.0;
inline constexpr double kUnitsPerRadian = 65536.0 / (2.0 * kPi);

// The focal length in pixels of `camera` on a canvas `canvasWidth` pixels wide: (W / 2) / tan(fov / 2),
// its field of view clamped as above. The projection and the scene's horizon share it.
double focalLength(const CameraState& camera, double canvasWidth);

struct CameraFrame {
  Vec3 forward;
  Vec3 right;
  Vec3 up;
};

CameraFrame cameraFrame(Rotator rotation);

Vector2F projectPoint(const CameraState& camera, Vector2 canvasSize, Vector point);

}  // namespace sandbox
