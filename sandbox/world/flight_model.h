// The preview's rotational flight model: held stick input turns into the car's orientation and spin.
//
// The car floats at a fixed location (no gravity, no translation); only its rotation is simulated.
// Axes are the host's: world units, +Z up; the car's local +X is its nose, +Y its right side, +Z its roof.
//
// Model, integrated with a fixed sub-step of 1/240 s so the same inputs always give the same states:
//  - body rates w (radians per second) about the car's local X (roll) and Y (pitch) axes;
//  - dw/dt = torque * input - damping * w, with roll torque 36 rad/s^2 per unit of lateral input,
//    pitch torque 12 rad/s^2 per unit of vertical input and damping 3 per second on both axes;
//  - the length of w is capped at 5.5 rad/s;
//  - the orientation turns by w about the car's own axes each sub-step.
// Signs: positive lateral input rolls the car to its right (+Y goes towards -Z, the Rotator's roll
// grows); positive vertical input lifts the nose (+X towards +Z, the Rotator's pitch grows).
// The reported angular velocity is the world-space vector W with dv/dt = W x v (component cross
// product) for every vector v fixed to the car; in these left-handed axes a roll to the right
// therefore points W backwards along the nose.
#pragma once

#include <cstdint>

#include "bakkesmod/wrappers/wrapperstructs.h"
#include "sandbox/core/game_state.h"
#include "sandbox/core/vec3.h"
#include "sandbox/scenario/flight_scenario.h"

namespace sandbox {

// An orthonormal orientation: the car's nose, right side and roof as world-space unit vectors.
struct Orientation {
  Vec3 forward{1, 0, 0};
  Vec3 right{0, 1, 0};
  Vec3 up{0, 0, 1};
};

class FlightModel {
 public:
  static constexpr double kSubStep = 1.0 / 240.0;  // seconds
  static constexpr double kRollTorque = 36.0;      // rad/s^2 per unit of lateral input
  static constexpr double kPitchTorque = 12.0;     // rad/s^2 per unit of vertical input
  static constexpr double kDamping = 3.0;          // per second
  static constexpr double kMaxSpinRate = 5.5;      // rad/s

  // Starts at rest with the orientation of `start`.
  explicit FlightModel(Rotator start = {});

  // Advances `seconds` with `input` held, in whole sub-steps (a remainder is carried to the next call,
  // so a run of frames keeps exact time).
  void advance(double seconds, FlightInput input);

  const Orientation& orientation() const { return orientation_; }
  // Orientation as a Rotator (pitch in [-16384, 16384], yaw and roll in [-32768, 32768]).
  Rotator rotator() const;
  // World-space angular velocity (radians per second), see above.
  Vector angularVelocity() const;
  // Body rates about the local X and Y axes (radians per second; positive: roll right, nose up).
  double rollRate() const { return rollRate_; }
  double pitchRate() const { return pitchRate_; }
  // Sets the body rates (as above), e.g. to carry on a spin that was recorded elsewhere.
  void setBodyRates(double roll, double pitch) {
    rollRate_ = roll;
    pitchRate_ = pitch;
  }

 private:
  void subStep(FlightInput input);

  Orientation orientation_;
  double rollRate_ = 0.0;
  double pitchRate_ = 0.0;
  double pendingSeconds_ = 0.0;
};

// The orientation a Rotator stands for (the convention of projection.h).
Orientation orientationOf(Rotator rotation);
// The Rotator nearest to an orientation: 65536 units a turn, rounded to whole units.
Rotator rotatorOf(const Orientation& orientation);

// What the game shows of a flown car: the car at `location` with the model's orientation and spin,
// holding `input`, in freeplay, followed by the chase camera along `headingYaw` (Rotator units),
// on a canvas of `canvas` pixels. The preview's flights and the live window both show this.
GameState flownState(const FlightModel& model, Vector location, std::int32_t headingYaw, FlightInput input,
                     Vector2 canvas);

}  // namespace sandbox
