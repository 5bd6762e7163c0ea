#include "sandbox/world/flight_model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "sandbox/core/projection.h"
#include "sandbox/world/chase_camera.h"

namespace sandbox {
namespace {

double dot3(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void normalize3(double v[3]) {
  const double n = std::sqrt(dot3(v, v));
  for (int i = 0; i < 3; ++i) v[i] /= n;
}

void cross3(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// Gram-Schmidt, so rounding never lets the axes drift apart. The left-handed axes mean
// up = forward x right in component form.
void reorthonormalize(Orientation& o) {
  normalize3(o.forward);
  const double d = dot3(o.right, o.forward);
  for (int i = 0; i < 3; ++i) o.right[i] -= d * o.forward[i];
  normalize3(o.right);
  cross3(o.forward, o.right, o.up);
}

std::int32_t toUnits(double radians) { return static_cast<std::int32_t>(std::lround(radians * kUnitsPerRadian)); }

}  // namespace

Orientation orientationOf(Rotator rotation) {
  const CameraFrame frame = cameraFrame(rotation);
  Orientation o;
  for (int i = 0; i < 3; ++i) {
    o.forward[i] = frame.forward[i];
    o.right[i] = frame.right[i];
    o.up[i] = frame.up[i];
  }
  return o;
}

Rotator rotatorOf(const Orientation& o) {
  // forward = (cp cy, cp sy, sp); right.z = -cp sr; up.z = cp cr.
  const double sp = std::clamp(o.forward[2], -1.0, 1.0);
  const double pitch = std::asin(sp);
  const double cp = std::sqrt(std::max(0.0, 1.0 - sp * sp));
  double yaw = 0.0;
  double roll = 0.0;
  if (cp > 1e-9) {
    yaw = std::atan2(o.forward[1], o.forward[0]);
    roll = std::atan2(-o.right[2], o.up[2]);
  } else {
    // Nose straight up or down: yaw and roll turn about the same axis; put it all in yaw.
    yaw = std::atan2(-o.right[0], o.right[1]);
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
  const double w[3] = {-rollRate_, -pitchRate_, 0.0};
  const double speed = std::sqrt(dot3(w, w));
  const double angle = speed * dt;
  const double k[3] = {w[0] / speed, w[1] / speed, w[2] / speed};
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  double m[3][3];  // m[i][j]: component i of the turned body axis j
  for (int j = 0; j < 3; ++j) {
    double e[3] = {0, 0, 0};
    e[j] = 1.0;
    double kxe[3];
    cross3(k, e, kxe);
    const double kd = k[j];
    for (int i = 0; i < 3; ++i) m[i][j] = e[i] * c + kxe[i] * s + k[i] * kd * (1.0 - c);
  }
  const Orientation old = orientation_;
  const double* axes[3] = {old.forward, old.right, old.up};
  double* out[3] = {orientation_.forward, orientation_.right, orientation_.up};
  for (int j = 0; j < 3; ++j)
    for (int n = 0; n < 3; ++n) out[j][n] = axes[0][n] * m[0][j] + axes[1][n] * m[1][j] + axes[2][n] * m[2][j];
  reorthonormalize(orientation_);
}

Rotator FlightModel::rotator() const { return rotatorOf(orientation_); }

Vector FlightModel::angularVelocity() const {
  const Orientation& o = orientation_;
  Vector w;
  w.X = static_cast<float>(-rollRate_ * o.forward[0] - pitchRate_ * o.right[0]);
  w.Y = static_cast<float>(-rollRate_ * o.forward[1] - pitchRate_ * o.right[1]);
  w.Z = static_cast<float>(-rollRate_ * o.forward[2] - pitchRate_ * o.right[2]);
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
