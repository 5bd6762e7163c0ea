#include "sandbox/world/chase_camera.h"

#include <cmath>
#include <cstdint>

#include "sandbox/core/projection.h"

namespace sandbox {
namespace {

// The Rotator (no roll) that looks from `from` towards `to`; straight ahead (+X) if they coincide.
Rotator lookAtRotator(Vector from, Vector to) {
  const double dx = double(to.X) - from.X;
  const double dy = double(to.Y) - from.Y;
  const double dz = double(to.Z) - from.Z;
  const double flat = std::hypot(dx, dy);
  if (flat == 0.0 && dz == 0.0) return Rotator{};
  const double yaw = flat == 0.0 ? 0.0 : std::atan2(dy, dx);
  const double pitch = std::atan2(dz, flat);
  return Rotator{static_cast<std::int32_t>(std::lround(pitch * kUnitsPerRadian)),
                 static_cast<std::int32_t>(std::lround(yaw * kUnitsPerRadian)), 0};
}

}  // namespace

CameraState ChaseCamera::follow(Vector carLocation, std::int32_t headingYaw) {
  const double yaw = headingYaw / kUnitsPerRadian;
  const double hx = std::cos(yaw);
  const double hy = std::sin(yaw);
  // Right of the heading is (-hy, hx) in these axes (+Y is right of +X); the camera goes left of it.
  CameraState camera;
  camera.location =
      Vector{static_cast<float>(carLocation.X - kBack * hx + kSide * hy),
             static_cast<float>(carLocation.Y - kBack * hy - kSide * hx), static_cast<float>(carLocation.Z + kUp)};
  const Vector target{static_cast<float>(carLocation.X + kAhead * hx), static_cast<float>(carLocation.Y + kAhead * hy),
                      carLocation.Z};
  camera.rotation = lookAtRotator(camera.location, target);
  camera.fov = kFov;
  return camera;
}

}  // namespace sandbox
