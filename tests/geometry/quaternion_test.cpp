// Quaternions: the Hamilton product, the host rotator conversion, axis-angle and vector rotation.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "geometry/quaternion.h"
#include "sandbox/core/projection.h"
#include "sandbox/core/vec3.h"
#include "tests/support/near.h"

namespace {

// The sine and cosine of 45 degrees, the half angle of a quarter turn.
const float kHalf = std::sqrt(0.5f);

TEST(Quaternion, HamiltonProductOfUnitQuaternions) {
  // Components run X, Y, Z, W with W the real part, so {1, 0, 0, 0} is i and {0, 0, 0, 1} is one.
  const Quaternion i{1, 0, 0, 0}, j{0, 1, 0, 0}, k{0, 0, 1, 0}, one{0, 0, 0, 1};
  struct Case {
    const char* name;
    Quaternion a, b, product;
  };
  // In the general case, the real part is 4·8 − (5 + 12 + 21) = −6. The vector part is 4(5, 6, 7)
  // + 8(1, 2, 3) + (1, 2, 3)×(5, 6, 7) = (20, 24, 28) + (8, 16, 24) + (−4, 8, −4) = (24, 48, 48).
  const Case cases[] = {
      {"i j = k", i, j, k},
      {"j i = -k", j, i, {0, 0, -1, 0}},
      {"j k = i", j, k, i},
      {"k i = j", k, i, j},
      {"i i = -1", i, i, {0, 0, 0, -1}},
      {"1 q = q", one, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {"general", {1, 2, 3, 4}, {5, 6, 7, 8}, {24, 48, 48, -6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(near(c.a * c.b, c.product, 0.0));
  }
  // The conjugate negates X, Y and Z and keeps W.
  EXPECT_TRUE(near(conjugate({1, -2, 3, -4}), {-1, 2, -3, -4}, 0.0));
}

TEST(Quaternion, FromRotatorWorkedCases) {
  struct Case {
    Rotator rotator;
    Quaternion quaternion;
    Vector input, rotated;
  };
  // Rotator units run 65536 to a full turn, so 16384 is a quarter turn. As the signs of the
  // expected quaternions show, pitch turns about −Y, yaw about +Z and roll about −X.
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0, 1}, {1, 2, 3}, {1, 2, 3}},
      {{16384, 0, 0}, {0, -kHalf, 0, kHalf}, {1, 0, 0}, {0, 0, 1}},   // pitch lifts +X to +Z
      {{0, 16384, 0}, {0, 0, kHalf, kHalf}, {1, 0, 0}, {0, 1, 0}},    // yaw turns +X to +Y
      {{0, 0, 16384}, {-kHalf, 0, 0, kHalf}, {0, 1, 0}, {0, 0, -1}},  // roll takes +Y to -Z
      {{0, 32768, 0}, {0, 0, 1, 0}, {1, 0, 0}, {-1, 0, 0}},
      {{0, -16384, 0}, {0, 0, -kHalf, kHalf}, {1, 0, 0}, {0, -1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rotator " << c.rotator.Pitch << ", " << c.rotator.Yaw << ", "
                                    << c.rotator.Roll);
    const Quaternion q = quatFromRotator(c.rotator);
    EXPECT_TRUE(near(q, c.quaternion, 1e-6));
    EXPECT_TRUE(near(rotateVector(c.input, q), c.rotated, 2e-6));
  }
  // The identity exactly, not just nearly.
  const Quaternion identity = quatFromRotator({0, 0, 0});
  // sin 0 and cos 0 are exact in float, so the identity must come out with no rounding at all.
  EXPECT_EQ(identity.X, 0.0f);
  EXPECT_EQ(identity.Y, 0.0f);
  EXPECT_EQ(identity.Z, 0.0f);
  EXPECT_EQ(identity.W, 1.0f);
  // The half-angle factor is a hair above pi / 65536: a quarter turn of pitch overshoots 90 degrees.
  const Quaternion quarter = quatFromRotator({16384, 0, 0});
  // Y is minus the sine and W is the cosine of the half angle. Past 45 degrees, the sine exceeds
  // the cosine.
  EXPECT_GT(-quarter.Y, quarter.W);
}

TEST(Quaternion, FromRotatorIsYawPitchRollProductAndMatchesTheHostCameraFrame) {
  // A fixed seed keeps the 500 rotators the same on every run.
  std::mt19937 random(20240611);
  // Up to a full turn either way, so negative angles and angles past a half turn are covered.
  std::uniform_int_distribution<int> angle(-65536, 65536);
  // The half angle per rotator unit, a hair above pi / 65536, that the expected product is built
  // from.
  const float factor = 4.7936912e-5f;
  for (int n = 0; n < 500; ++n) {
    const Rotator r{angle(random), angle(random), angle(random)};
    SCOPED_TRACE(testing::Message() << "rotator " << r.Pitch << ", " << r.Yaw << ", " << r.Roll);
    const float p = static_cast<float>(r.Pitch) * factor, y = static_cast<float>(r.Yaw) * factor,
                ro = static_cast<float>(r.Roll) * factor;
    const Quaternion pitch{0, -std::sin(p), 0, std::cos(p)};
    const Quaternion yaw{0, 0, std::sin(y), std::cos(y)};
    const Quaternion roll{-std::sin(ro), 0, 0, std::cos(ro)};
    const Quaternion q = quatFromRotator(r);
    // In yaw * pitch * roll, the roll acts on a vector first, then the pitch, then the yaw.
    EXPECT_TRUE(near(q, yaw * pitch * roll, 1e-6));
    // The sandbox derives its camera axes independently, in double precision.
    const sandbox::CameraFrame frame = sandbox::cameraFrame(r);
    // The rotated X, Y and Z axes must land on the camera's forward, right and up axes.
    EXPECT_TRUE(near(rotateVector({1, 0, 0}, q), sandbox::toVector(frame.forward), 1e-5));
    EXPECT_TRUE(near(rotateVector({0, 1, 0}, q), sandbox::toVector(frame.right), 1e-5));
    EXPECT_TRUE(near(rotateVector({0, 0, 1}, q), sandbox::toVector(frame.up), 1e-5));
  }
}

TEST(Quaternion, RotateVectorUsesTheConjugateSoLengthScalesTwice) {
  const Vector v{1.5f, -2.0f, 3.25f};
  // The identity quaternion must leave the vector exactly as it was.
  const Vector same = rotateVector(v, {0, 0, 0, 1});
  EXPECT_EQ(same.X, v.X);
  EXPECT_EQ(same.Y, v.Y);
  EXPECT_EQ(same.Z, v.Z);
  // Rotating as q v conjugate(q) with q = 2 scales the vector by |q|² = 4, so (1.5, −2, 3.25)
  // becomes (6, −8, 13).
  EXPECT_TRUE(near(rotateVector(v, {0, 0, 0, 2}), {6.0f, -8.0f, 13.0f}, 0.0));
}

// The expected quaternion is the axis times sin(angle / 2), with W = cos(angle / 2). A negative
// angle turns the other way.
TEST(Quaternion, FromAxisAngle) {
  struct Case {
    Vector axis;
    float angle;
    Quaternion quaternion;
    Vector input, rotated;
  };
  const float pi = 3.14159265f;
  const Case cases[] = {
      {{0, 0, 1}, pi / 2, {0, 0, kHalf, kHalf}, {1, 0, 0}, {0, 1, 0}},
      {{1, 0, 0}, pi, {1, 0, 0, 0}, {0, 1, 0}, {0, -1, 0}},
      {{0, 1, 0}, -pi / 2, {0, -kHalf, 0, kHalf}, {1, 0, 0}, {0, 0, 1}},
      {{0, 0, 1}, 0, {0, 0, 0, 1}, {4, 5, 6}, {4, 5, 6}},
      // The axis is taken as given, not normalised.
      {{0, 0, 2}, pi / 2, {0, 0, 2 * kHalf, kHalf}, {1, 0, 0}, {-1.5f, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "angle " << c.angle);
    const Quaternion q = quatFromAxisAngle(c.axis, c.angle);
    EXPECT_TRUE(near(q, c.quaternion, 1e-6));
    // For the axis (0, 0, 2), |q|² is 2.5, so the rotated vector is 2.5 times as long as the
    // input: (−1.5, 2, 0) has length 2.5.
    EXPECT_TRUE(near(rotateVector(c.input, q), c.rotated, 2e-6));
  }
}

}  // namespace
