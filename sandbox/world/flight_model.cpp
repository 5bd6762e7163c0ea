#include "sandbox/world/flight_model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "sandbox/core/projection.h"
#include "sandbox/world/chase_camera.h"

namespace sandbox {
namespace {

// Gram-Schmidt, so rounding never lets the axes drift apart. The left-handed axes mean
// up = forward x right in component form.
void reorthonormalize(Orientation& o) {
  o.forward = normalized(o.forward);
  o.right = normalized(o.right - dot(o.right, o.forward) * o.forward);
  o.up = cross(o.forward, o.right);
}

// Rodrigues' formula: `v` turned by the angle whose cosine and sine are `c` and `s` about the unit axis `k`.
Vec3 turned(Vec3 v, Vec3 k, double c, double s) { return c * v + s * cross(k, v) + (1.0 - c) * (dot(k, v) * k); }

// A vector given in the car's own axes, in world space.
Vec3 toWorld(const Orientation& o, Vec3 body) { return body.x * o.forward + body.y * o.right + body.z * o.up; }

// The spin W of the header in the car's own axes.
Vec3 bodySpin(const BodyRates& w) { return Vec3{-w.roll, -w.pitch, w.yaw}; }

std::int32_t toUnits(double radians) { return static_cast<std::int32_t>(std::lround(radians * kUnitsPerRadian)); }

}  // namespace

Orientation orientationOf(Rotator rotation) {
  const CameraFrame frame = cameraFrame(rotation);
  return Orientation{frame.forward, frame.right, frame.up};
}

Rotator rotatorOf(const Orientation& o) {
  // forward = (cp cy, cp sy, sp); right.z = -cp sr; up.z = cp cr.
  const double sp = std::clamp(o.forward.z, -1.0, 1.0);
  const double pitch = std::asin(sp);
  const double cp = std::sqrt(std::max(0.0, 1.0 - sp * sp));
  double yaw = 0.0;
  double roll = 0.0;
  if (cp > 1e-9) {
    yaw = std::atan2(o.forward.y, o.forward.x);
    roll = std::atan2(-o.right.z, o.up.z);
  } else {
    // Nose straight up or down: yaw and roll turn about the same axis; put it all in yaw.
    yaw = std::atan2(-o.right.x, o.right.y);
  }
  return Rotator{toUnits(pitch), toUnits(yaw), toUnits(roll)};
}

AirControl airControl(FlightInput input) {
  const double lateral = input.lateral;
  const double vertical = input.vertical;
  switch (input.airRoll) {
    case AirRoll::free:
      return AirControl{lateral, vertical, 0.0};
    case AirRoll::left:
      return AirControl{-1.0, vertical, lateral};
    case AirRoll::right:
      return AirControl{1.0, vertical, lateral};
    case AirRoll::none:
      break;
  }
  return AirControl{0.0, vertical, lateral};
}

FlightModel::FlightModel(Rotator start) : orientation_(orientationOf(start)) {}

void FlightModel::advance(double seconds, FlightInput input) {
  pendingSeconds_ += seconds;
  // A tolerance far below one sub-step keeps 1/30 s exactly eight sub-steps despite rounding.
  while (pendingSeconds_ > kSubStep - 1e-9) {
    subStep(input);
    pendingSeconds_ -= kSubStep;
  }
}

void FlightModel::subStep(FlightInput input) {
  const double dt = kSubStep;
  const AirControl u = airControl(input);
  BodyRates& w = rates_;
  w.roll += (kRollTorque * u.roll - kRollDamping * w.roll) * dt;
  w.pitch += (kPitchTorque * u.pitch - kPitchDamping * (1.0 - std::fabs(u.pitch)) * w.pitch) * dt;
  w.yaw += (kYawTorque * u.yaw - kYawDamping * (1.0 - std::fabs(u.yaw)) * w.yaw) * dt;
  const double rate = std::sqrt(w.roll * w.roll + w.pitch * w.pitch + w.yaw * w.yaw);
  if (rate > kMaxSpinRate) {
    const double scale = kMaxSpinRate / rate;
    w = BodyRates{w.roll * scale, w.pitch * scale, w.yaw * scale};
  }
  if (rate == 0.0) return;

  // Turn by the spin about the car's own axes (component form, see the header), with Rodrigues'
  // formula in body space.
  const Vec3 spin = bodySpin(w);
  const double speed = length(spin);
  const double angle = speed * dt;
  const Vec3 k = spin / speed;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  const Orientation old = orientation_;
  orientation_.forward = toWorld(old, turned({1, 0, 0}, k, c, s));
  orientation_.right = toWorld(old, turned({0, 1, 0}, k, c, s));
  orientation_.up = toWorld(old, turned({0, 0, 1}, k, c, s));
  reorthonormalize(orientation_);
}

Rotator FlightModel::rotator() const { return rotatorOf(orientation_); }

Vector FlightModel::angularVelocity() const { return toVector(toWorld(orientation_, bodySpin(rates_))); }

GameState flownState(const FlightModel& model, Vector location, std::int32_t headingYaw, FlightInput input,
                     Vector2 canvas) {
  GameState state;
  state.freeplay = true;
  state.canvasSize = canvas;
  state.camera = ChaseCamera::follow(location, headingYaw);
  CarState car;
  car.location = location;
  car.rotation = model.rotator();
  car.angularVelocity = model.angularVelocity();
  car.input.Steer = input.lateral;
  car.input.Pitch = input.vertical;
  state.car = car;
  return state;
}

}  // namespace sandbox
