// The flight model: stick and air roll to spin, damping and cap, orientation as a Rotator, world spin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sandbox/core/projection.h"
#include "sandbox/core/vec3.h"
#include "sandbox/world/flight_model.h"

namespace {

using sandbox::AirRoll;
using sandbox::FlightInput;
using sandbox::FlightModel;

void expectAxesNear(sandbox::Vec3 a, sandbox::Vec3 b, double tolerance) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(FlightModel, RotatorRoundTripsThroughOrientation) {
  const Rotator cases[] = {{0, 0, 0},      {1000, 2000, 3000}, {-16000, -32000, 32000},
                           {16383, 5, -7}, {8192, -16384, 0},  {-4000, 32767, -12345}};
  for (const Rotator& r : cases) {
    SCOPED_TRACE(::testing::Message() << r.Pitch << " " << r.Yaw << " " << r.Roll);
    const Rotator back = sandbox::rotatorOf(sandbox::orientationOf(r));
    EXPECT_EQ(back.Pitch, r.Pitch);
    EXPECT_EQ(back.Yaw, r.Yaw);
    EXPECT_EQ(back.Roll, r.Roll);
  }
  // Nose straight up: yaw and roll share an axis, so only the axes must come back.
  const Rotator up{16384, 3000, 2000};
  const auto a = sandbox::orientationOf(up);
  const auto b = sandbox::orientationOf(sandbox::rotatorOf(a));
  expectAxesNear(a.forward, b.forward, 1e-4);
  expectAxesNear(a.right, b.right, 1e-4);
}

FlightInput stick(float lateral, float vertical, AirRoll airRoll = AirRoll::none) {
  return FlightInput{lateral, vertical, airRoll};
}

double spinRate(const FlightModel& model) {
  const sandbox::BodyRates& w = model.rates();
  return std::sqrt(w.roll * w.roll + w.pitch * w.pitch + w.yaw * w.yaw);
}

void subSteps(FlightModel& model, int count, FlightInput input) {
  for (int i = 0; i < count; ++i) model.advance(FlightModel::kSubStep, input);
}

// Time is kept in whole sub-steps whatever the pieces it comes in: a flight advanced in uneven
// pieces ends exactly where the same time in sub-steps does, so frame rates never change a flight.
TEST(FlightModel, UnevenPiecesEndWhereSubStepsDo) {
  struct Case {
    const char* label;
    double piece;  // seconds per advance
    int pieces;
  };
  const Case cases[] = {
      {"steps of 0.01 s", 0.01, 25},
      {"frames at 144 fps", 1.0 / 144.0, 36},
      {"one long advance", 0.25, 1},
  };
  const FlightInput input = stick(0.6f, -0.4f, AirRoll::left);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FlightModel pieces(Rotator{1000, -3000, 500});
    for (int i = 0; i < c.pieces; ++i) pieces.advance(c.piece, input);
    FlightModel steps(Rotator{1000, -3000, 500});
    subSteps(steps, static_cast<int>(std::lround(c.piece * c.pieces * 240.0)), input);
    const sandbox::Orientation& a = pieces.orientation();
    const sandbox::Orientation& b = steps.orientation();
    const sandbox::Vec3 got[] = {a.forward, a.right, a.up}, want[] = {b.forward, b.right, b.up};
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_EQ(got[axis].x, want[axis].x);
      EXPECT_EQ(got[axis].y, want[axis].y);
      EXPECT_EQ(got[axis].z, want[axis].z);
    }
    EXPECT_EQ(pieces.rates().roll, steps.rates().roll);
    EXPECT_EQ(pieces.rates().pitch, steps.rates().pitch);
    EXPECT_EQ(pieces.rates().yaw, steps.rates().yaw);
  }
}

TEST(FlightModel, TheStickAndAirRollButtonGiveRollPitchAndYaw) {
  struct Case {
    const char* label;
    FlightInput input;
    double roll, pitch, yaw;
  };
  const Case cases[] = {
      {"no air roll: lateral yaws", stick(0.75f, -0.25f), 0.0, -0.25, 0.75},
      {"free air roll: lateral rolls, nothing yaws", stick(0.75f, -0.25f, AirRoll::free), 0.75, -0.25, 0.0},
      {"air roll left: left side down, lateral yaws", stick(0.75f, -0.25f, AirRoll::left), -1.0, -0.25, 0.75},
      {"air roll right: right side down, lateral yaws", stick(-0.75f, 1.0f, AirRoll::right), 1.0, 1.0, -0.75},
      {"air roll left, stick released", stick(0.0f, 0.0f, AirRoll::left), -1.0, 0.0, 0.0},
      {"free air roll, full left", stick(-1.0f, 0.0f, AirRoll::free), -1.0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const sandbox::AirControl u = sandbox::airControl(c.input);
    EXPECT_DOUBLE_EQ(u.roll, c.roll);
    EXPECT_DOUBLE_EQ(u.pitch, c.pitch);
    EXPECT_DOUBLE_EQ(u.yaw, c.yaw);
  }
}

// From rest and level, each input turns the car the way a player sees it: positive roll puts the
// right side down, positive pitch lifts the nose, positive yaw turns the nose right; air roll left
// puts the left side down. Only the one axis moves.
TEST(FlightModel, EachInputTurnsTheCarAsAPlayerSeesIt) {
  struct Case {
    const char* label;
    FlightInput input;
    int roll, pitch, yaw;  // sign of the Rotator's change
  };
  const Case cases[] = {
      {"roll right (free air roll)", stick(1.0f, 0.0f, AirRoll::free), 1, 0, 0},
      {"roll left (free air roll)", stick(-1.0f, 0.0f, AirRoll::free), -1, 0, 0},
      {"air roll right", stick(0.0f, 0.0f, AirRoll::right), 1, 0, 0},
      {"air roll left", stick(0.0f, 0.0f, AirRoll::left), -1, 0, 0},
      {"nose up", stick(0.0f, 1.0f), 0, 1, 0},
      {"nose down", stick(0.0f, -1.0f), 0, -1, 0},
      {"yaw right", stick(1.0f, 0.0f), 0, 0, 1},
      {"yaw left", stick(-1.0f, 0.0f), 0, 0, -1},
  };
  const auto sign = [](double v) { return (v > 0) - (v < 0); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FlightModel model;
    model.advance(0.2, c.input);
    const Rotator r = model.rotator();
    EXPECT_EQ(sign(r.Roll), c.roll);
    EXPECT_EQ(sign(r.Pitch), c.pitch);
    EXPECT_EQ(sign(r.Yaw), c.yaw);
    const sandbox::Orientation& o = model.orientation();
    // The same facts on the axes: the right side's height, the nose's height and its sideways turn.
    EXPECT_EQ(sign(-o.right.z), c.roll);
    EXPECT_EQ(sign(o.forward.z), c.pitch);
    EXPECT_EQ(sign(o.forward.y), c.yaw);
  }
}

// Full pitch is not damped while held: from rest the rate grows by 12.146 rad/s^2 and reaches the
// cap after 5.5 / 12.146 s (108.7 sub-steps of 1/240 s).
TEST(FlightModel, FullPitchReachesTheCapAfterItsTorqueTime) {
  const int below = static_cast<int>(std::floor(5.5 / 12.146 * 240));
  ASSERT_EQ(below, 108);
  FlightModel model;
  subSteps(model, below, stick(0.0f, 1.0f));
  EXPECT_NEAR(model.rates().pitch, below * 12.146 / 240, 1e-3);
  EXPECT_LT(model.rates().pitch, 5.5);
  subSteps(model, 1, stick(0.0f, 1.0f));
  EXPECT_DOUBLE_EQ(model.rates().pitch, 5.5);
  EXPECT_EQ(model.rates().roll, 0.0);
  EXPECT_EQ(model.rates().yaw, 0.0);
  // Released, pitch is damped by 2.798 per second.
  subSteps(model, 240, stick(0.0f, 0.0f));
  EXPECT_NEAR(model.rates().pitch, 5.5 * std::pow(1.0 - 2.798194258050845 / 240, 240), 1e-12);
}

// Roll is damped even while held: full roll alone would settle at 36.08 / 4.47 = 8.07 rad/s, above
// the cap, so it settles at the cap instead; the rate on the way follows the damped sum by hand.
TEST(FlightModel, FullRollSettlesAtTheCap) {
  FlightModel model;
  model.advance(0.05, stick(1.0f, 0.0f, AirRoll::free));
  double w = 0.0;
  for (int i = 0; i < 12; ++i) w += (36.07956616966136 - 4.47166302201591 * w) / 240;
  EXPECT_NEAR(model.rates().roll, w, 1e-12);
  model.advance(1.0, stick(1.0f, 0.0f, AirRoll::free));
  EXPECT_DOUBLE_EQ(model.rates().roll, 5.5);
  model.advance(1.0, stick(1.0f, 0.0f, AirRoll::free));
  EXPECT_DOUBLE_EQ(model.rates().roll, 5.5);
  EXPECT_EQ(model.rates().pitch, 0.0);
  EXPECT_EQ(model.rates().yaw, 0.0);
}

// A partial input is damped by the part not held: half yaw settles at (8.920 / 2) / (1.886 / 2)
// = 4.728 rad/s and half pitch at 12.146 / 2.798 = 4.341 rad/s, both below the cap.
TEST(FlightModel, PartialInputsSettleWhereTorqueMeetsDamping) {
  struct Case {
    const char* label;
    FlightInput input;
    double roll, pitch, yaw;
  };
  const Case cases[] = {
      {"half yaw", stick(0.5f, 0.0f), 0.0, 0.0, 8.91962804287785 / 1.886491900437232},
      {"half pitch", stick(0.0f, -0.5f), 0.0, -12.14599781908070 / 2.798194258050845, 0.0},
      {"half roll", stick(-0.5f, 0.0f, AirRoll::free), -0.5 * 36.07956616966136 / 4.47166302201591, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FlightModel model;
    model.advance(40.0, c.input);
    EXPECT_NEAR(model.rates().roll, c.roll, 1e-9);
    EXPECT_NEAR(model.rates().pitch, c.pitch, 1e-9);
    EXPECT_NEAR(model.rates().yaw, c.yaw, 1e-9);
    EXPECT_LT(spinRate(model), 5.5);
  }
}

// Combined inputs share the cap: the length of (roll, pitch, yaw) never passes 5.5 rad/s, and a
// held combination ends on it with every axis turning the way its input asks.
TEST(FlightModel, CombinedInputsAreCappedOnTheLengthOfTheSpin) {
  struct Case {
    const char* label;
    FlightInput input;
    int roll, pitch, yaw;  // sign of each rate
  };
  const Case cases[] = {
      {"air roll right, nose up, yaw right", stick(1.0f, 1.0f, AirRoll::right), 1, 1, 1},
      {"air roll left, nose down, yaw left", stick(-1.0f, -1.0f, AirRoll::left), -1, -1, -1},
      {"free air roll, diagonal", stick(0.7f, -0.7f, AirRoll::free), 1, -1, 0},
      {"yaw and pitch", stick(-1.0f, 1.0f), 0, 1, -1},
  };
  const auto sign = [](double v) { return (v > 0) - (v < 0); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FlightModel model;
    double highest = 0.0;
    for (int i = 0; i < 480; ++i) {
      subSteps(model, 1, c.input);
      highest = std::max(highest, spinRate(model));
    }
    EXPECT_LE(highest, 5.5 + 1e-12);
    EXPECT_NEAR(spinRate(model), 5.5, 1e-12);
    EXPECT_EQ(sign(model.rates().roll), c.roll);
    EXPECT_EQ(sign(model.rates().pitch), c.pitch);
    EXPECT_EQ(sign(model.rates().yaw), c.yaw);
  }
}

// The reported world-space spin W is the one the orientation turns by: over each sub-step every
// axis v moves by W x v (component cross product), taken at the step's middle. Also the Airroll
// arrow's direction: a roll to the right points W backwards along the nose, yaw right points it up.
TEST(FlightModel, ReportedSpinMatchesTheOrientationsChange) {
  FlightModel model(Rotator{3000, 5000, -2000});
  const FlightInput inputs[] = {stick(1, 0),
                                stick(0, 1, AirRoll::free),
                                stick(-0.7f, 0.7f, AirRoll::left),
                                stick(0.5f, -1, AirRoll::right),
                                stick(0.3f, -1),
                                stick(0, 0)};
  for (const FlightInput& in : inputs)
    for (int step = 0; step < 60; ++step) {
      SCOPED_TRACE(::testing::Message() << "input " << in.lateral << "," << in.vertical << " air roll "
                                        << sandbox::airRollName(in.airRoll) << " sub-step " << step);
      const sandbox::Orientation before = model.orientation();
      subSteps(model, 1, in);
      const sandbox::Orientation& after = model.orientation();
      const sandbox::Vec3 spin = sandbox::toVec3(model.angularVelocity());
      const sandbox::Vec3 beforeAxes[] = {before.forward, before.right, before.up};
      const sandbox::Vec3 afterAxes[] = {after.forward, after.right, after.up};
      for (int axis = 0; axis < 3; ++axis) {
        const sandbox::Vec3 moved = (afterAxes[axis] - beforeAxes[axis]) / FlightModel::kSubStep;
        const sandbox::Vec3 middle = 0.5 * (afterAxes[axis] + beforeAxes[axis]);
        expectAxesNear(moved, cross(spin, middle), 1e-3);
      }
    }

  FlightModel roll;
  roll.advance(1.0, stick(1.0f, 0.0f, AirRoll::free));
  EXPECT_FLOAT_EQ(roll.angularVelocity().X, -5.5f);
  FlightModel yaw;
  yaw.advance(1.0, stick(1.0f, 0.0f));
  EXPECT_FLOAT_EQ(yaw.angularVelocity().Z, 5.5f);
  EXPECT_NEAR(yaw.angularVelocity().X, 0.0f, 1e-6f);
  EXPECT_NEAR(yaw.angularVelocity().Y, 0.0f, 1e-6f);
}

TEST(FlightModel, RotatorFollowsTheIntegratedOrientation) {
  // A tumbling flight through every quadrant, nose up past vertical included.
  FlightModel model(Rotator{0, 5000, 0});
  const FlightInput inputs[] = {stick(1, 0),
                                stick(0, 1),
                                stick(-0.7f, 0.7f, AirRoll::free),
                                stick(0, -1, AirRoll::left),
                                stick(0.3f, -1, AirRoll::right),
                                stick(0, 0)};
  for (const FlightInput& in : inputs)
    for (int frame = 0; frame < 30; ++frame) {
      model.advance(1.0 / 30.0, in);
      SCOPED_TRACE(::testing::Message() << "input " << in.lateral << "," << in.vertical << " frame " << frame);
      const auto& o = model.orientation();
      const sandbox::CameraFrame f = sandbox::cameraFrame(model.rotator());
      // One Rotator unit is 1e-4 radians: the Rotator stands for the same axes to that precision.
      expectAxesNear(f.forward, o.forward, 3e-4);
      expectAxesNear(f.right, o.right, 3e-4);
      expectAxesNear(f.up, o.up, 3e-4);
    }
}

}  // namespace
