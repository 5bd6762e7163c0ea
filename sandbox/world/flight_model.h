// The car's rotational flight model, the game's air control: held stick input and the air-roll button
// turn into the car's spin and orientation (README, Flights). The car floats where it is; only its
// rotation is simulated, in fixed sub-steps of 1/240 s so that the same inputs give the same states.
// Body rates are radians per second in a player's senses: roll (right side down), pitch (nose up), yaw
// (nose right). The torques are the game's public measurements, made in a right-handed frame (y to the
// left) that counts roll and yaw input from the other side of the stick; here every input turns in the
// player's positive sense, so all three torques are positive. The reported angular velocity W is
// world-space with dv/dt = W x v for every vector v fixed to the car (a roll right points it backwards).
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

// Roll, pitch and yaw inputs, each in [-1, 1].
struct AirControl {
  double roll = 0.0;
  double pitch = 0.0;
  double yaw = 0.0;
};

// Vertical pitches; lateral yaws, or rolls under free air roll; directional air roll adds a full roll
// (left -1, right +1) while lateral keeps yawing.
AirControl airControl(FlightInput input);

struct BodyRates {  // radians per second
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

  // Advances `seconds` with `input` held, in whole sub-steps; the remainder carries to the next call.
  void advance(double seconds, FlightInput input);

  const Orientation& orientation() const { return orientation_; }
  // Orientation as a Rotator (pitch in [-16384, 16384], yaw and roll in [-32768, 32768]).
  Rotator rotator() const;
  Vector angularVelocity() const;  // world space, radians per second
  const BodyRates& rates() const { return rates_; }
  // Carries on a spin recorded elsewhere.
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

// What the game shows of a flown car at `location`, in freeplay, followed by the chase camera along
// `headingYaw` (Rotator units): the preview's flights and the live window both show this.
GameState flownState(const FlightModel& model, Vector location, std::int32_t headingYaw, FlightInput input,
                     Vector2 canvas);

}  // namespace sandbox
