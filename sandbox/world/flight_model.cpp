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
  rollRate_ += (kRollTorque * input.lateral - kDamping * rollRate_) * dt;
  pitchRate_ += (kPitchTorque * input.vertical - kDamping * pitchRate_) * dt;
  const double rate = std::hypot(rollRate_, pitchRate_);
  if (rate > kMaxSpinRate) {
    rollRate_ *= kMaxSpinRate / rate;
    pitchRate_ *= kMaxSpinRate / rate;
  }
  if (rate == 0.0) return;

  // Turn by the body rates about the car's own axes: a roll to the right is a right-handed turn
  // about -X, a nose-up pitch one about -Y (see the header). Rodrigues' formula in body space.
  const Vec3 w{-rollRate_, -pitchRate_, 0.0};
  const double speed = length(w);
  const double angle = speed * dt;
  const Vec3 k = w / speed;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  const Orientation old = orientation_;
  orientation_.forward = toWorld(old, turned({1, 0, 0}, k, c, s));
  orientation_.right = toWorld(old, turned({0, 1, 0}, k, c, s));
  orientation_.up = toWorld(old, turned({0, 0, 1}, k, c, s));
  reorthonormalize(orientation_);
}

Rotator FlightModel::rotator() const { return rotatorOf(orientation_); }

Vector FlightModel::angularVelocity() const {
  const Orientation& o = orientation_;
  Vector w;
  w.X = static_cast<float>(-rollRate_ * o.forward.x - pitchRate_ * o.right.x);
  w.Y = static_cast<float>(-rollRate_ * o.forward.y - pitchRate_ * o.right.y);
  w.Z = static_cast<float>(-rollRate_ * o.forward.z - pitchRate_ * o.right.z);
  return w;
}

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
