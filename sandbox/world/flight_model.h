// The car's rotational flight model, the game's air control: held stick input and air-roll button
// turn into the car's spin and orientation.
//
// The car floats at a fixed location (no gravity, no translation); only its rotation is simulated.
// Axes are the host's, left-handed: world units, +Z up; the car's local +X is its nose, +Y its right
// side, +Z its roof.
//
// Body rates (radians per second) about the car's own axes, counted as a player sees them: roll
// (positive: the right side goes down, the Rotator's roll grows), pitch (positive: the nose goes up,
// the Rotator's pitch grows), yaw (positive: the nose goes right, the Rotator's yaw grows).
// Inputs roll, pitch and yaw, each in [-1, 1], come from the stick and the air-roll button
// (airControl below). Each fixed sub-step of 1/240 s, so the same inputs always give the same states:
//  - rate += (T * input + D * rate) * dt on each axis, with T = (kRollTorque, kPitchTorque, kYawTorque)
//    and D = (-kRollDamping, -kPitchDamping * (1 - |pitch input|), -kYawDamping * (1 - |yaw input|)):
//    a held pitch or yaw input is not damped, a held roll input is;
//  - the length of the rates (roll, pitch, yaw) is capped at kMaxSpinRate;
//  - the orientation turns by the rates about the car's own axes.
// The constants are public measurements of the game, given in a right-handed frame with the car's
// left as its second axis (x nose, y left, z roof) as T = (-36.08, -12.15, 8.92) and D as above. The
// host's axes are that frame with y mirrored; a spin w there (right-handed about each axis) is, in a
// player's senses here, roll = w.x, pitch = -w.y, yaw = -w.z. Pitch thus keeps its measured sense
// (positive input lifts the nose), while a measured positive roll or yaw input would lift the right
// side and turn the nose left: the measurements count those two inputs from the other side of the
// stick. Here every positive input turns in the player's positive sense, so all three torques are
// positive; the damping, which only opposes a rate, keeps its sign under any mapping.
// The reported angular velocity is the world-space vector W with dv/dt = W x v (component cross
// product) for every vector v fixed to the car: W = -roll * nose - pitch * right side + yaw * roof, so
// a roll to the right points W backwards along the nose.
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

// Roll, pitch and yaw inputs, each in [-1, 1], in a player's senses (see above).
struct AirControl {
  double roll = 0.0;
  double pitch = 0.0;
  double yaw = 0.0;
};

// The car's inputs from the stick and the air-roll button. The stick's vertical value pitches. Its
// lateral value yaws, unless free air roll is held: then it rolls and nothing yaws. Directional air
// roll adds a full roll while the stick keeps yawing: air roll left is roll -1 (the left side goes
// down), air roll right is roll +1.
AirControl airControl(FlightInput input);

// Body rates, radians per second, in a player's senses (see above).
struct BodyRates {
  double roll = 0.0;
  double pitch = 0.0;
  double yaw = 0.0;
};

class FlightModel {
 public:
  static constexpr double kSubStep = 1.0 / 240.0;             // seconds
  static constexpr double kRollTorque = 36.07956616966136;    // rad/s^2 per unit of roll input
  static constexpr double kPitchTorque = 12.14599781908070;   // rad/s^2 per unit of pitch input
  static constexpr double kYawTorque = 8.91962804287785;      // rad/s^2 per unit of yaw input
  static constexpr double kRollDamping = 4.47166302201591;    // per second
  static constexpr double kPitchDamping = 2.798194258050845;  // per second, times (1 - |pitch input|)
  static constexpr double kYawDamping = 1.886491900437232;    // per second, times (1 - |yaw input|)
  static constexpr double kMaxSpinRate = 5.5;                 // rad/s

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
  const BodyRates& rates() const { return rates_; }
  // Sets the body rates (radians per second, as above), e.g. to carry on a spin recorded elsewhere.
  void setBodyRates(double roll, double pitch, double yaw) { rates_ = BodyRates{roll, pitch, yaw}; }

 private:
  void subStep(FlightInput input);

  Orientation orientation_;
  BodyRates rates_;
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
