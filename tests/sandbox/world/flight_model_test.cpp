// The preview's flight model: input to spin, damping and cap, orientation as a Rotator, world spin.
#include <gtest/gtest.h>

#include <cmath>

#include "sandbox/core/projection.h"
#include "sandbox/world/flight_model.h"

namespace {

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

TEST(FlightModel, LateralInputRollsRightUpToTheCap) {
  FlightModel model;
  model.advance(0.05, FlightInput{1.0f, 0.0f});
  // Twelve sub-steps of w += (36 - 3 w) / 240 from rest.
  double w = 0.0;
  for (int i = 0; i < 12; ++i) w += (36.0 - 3.0 * w) / 240.0;
  EXPECT_NEAR(model.rollRate(), w, 1e-12);
  EXPECT_EQ(model.pitchRate(), 0.0);
  EXPECT_GT(model.rotator().Roll, 0);  // right side going down
  model.advance(1.0, FlightInput{1.0f, 0.0f});
  EXPECT_DOUBLE_EQ(model.rollRate(), FlightModel::kMaxSpinRate);
  EXPECT_EQ(model.rotator().Pitch, 0);
  EXPECT_EQ(model.rotator().Yaw, 0);
  // A roll to the right spins about the nose, reported pointing backwards.
  const Vector spin = model.angularVelocity();
  EXPECT_FLOAT_EQ(spin.X, -5.5f);
  EXPECT_NEAR(spin.Y, 0.0f, 1e-6f);
  EXPECT_NEAR(spin.Z, 0.0f, 1e-6f);
}

TEST(FlightModel, VerticalInputLiftsTheNoseAndReleaseDecays) {
  FlightModel model;
  model.advance(0.25, FlightInput{0.0f, 1.0f});
  EXPECT_GT(model.rotator().Pitch, 0);
  EXPECT_EQ(model.rotator().Roll, 0);
  // Pitch spins about the right axis, reported along -right.
  const double rate = model.pitchRate();
  const Vector spin = model.angularVelocity();
  const auto& right = model.orientation().right;
  EXPECT_NEAR(spin.X, -rate * right.x, 1e-6);
  EXPECT_NEAR(spin.Y, -rate * right.y, 1e-6);
  EXPECT_NEAR(spin.Z, -rate * right.z, 1e-6);
  // Released for one second: 240 sub-steps of damping 3 per second.
  model.advance(1.0, FlightInput{});
  EXPECT_NEAR(model.pitchRate(), rate * std::pow(1.0 - 3.0 / 240.0, 240), 1e-12);
}

TEST(FlightModel, DiagonalInputIsCappedOnTheLengthOfTheSpin) {
  FlightModel model;
  model.advance(3.0, FlightInput{1.0f, 1.0f});
  EXPECT_NEAR(std::hypot(model.rollRate(), model.pitchRate()), 5.5, 1e-12);
  EXPECT_GT(model.pitchRate(), 0.0);
}

TEST(FlightModel, RotatorFollowsTheIntegratedOrientation) {
  // A tumbling flight through every quadrant, nose up past vertical included.
  FlightModel model(Rotator{0, 5000, 0});
  const FlightInput inputs[] = {{1, 0}, {0, 1}, {-0.7f, 0.7f}, {0, -1}, {0.3f, -1}, {0, 0}};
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
