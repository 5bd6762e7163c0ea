// The sandbox's 3-vector: the products in the host's left-handed axes, length, and the SDK's Vector.
#include <gtest/gtest.h>

#include <cmath>

#include "sandbox/core/vec3.h"

namespace {

using sandbox::Vec3;

void expectVec3Eq(Vec3 actual, Vec3 expected) {
  EXPECT_EQ(actual.x, expected.x);
  EXPECT_EQ(actual.y, expected.y);
  EXPECT_EQ(actual.z, expected.z);
}

TEST(Vec3, CrossAndDotInTheHostAxes) {
  // +X nose, +Y right, +Z roof: nose x right is the roof, and the cycle goes on.
  struct Case {
    const char* label;
    Vec3 a, b, cross;
    double dot;
  };
  const Case cases[] = {
      {"nose x right", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0},  {"right x roof", {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, 0},
      {"roof x nose", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 0},   {"right x nose", {0, 1, 0}, {1, 0, 0}, {0, 0, -1}, 0},
      {"parallel", {2, -4, 6}, {-1, 2, -3}, {0, 0, 0}, -28}, {"general", {1, 2, 3}, {4, 5, 6}, {-3, 6, -3}, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    expectVec3Eq(cross(c.a, c.b), c.cross);
    EXPECT_EQ(dot(c.a, c.b), c.dot);
    EXPECT_EQ(dot(c.a, cross(c.a, c.b)), 0.0);
  }
}

TEST(Vec3, ArithmeticLengthAndNormalized) {
  const Vec3 a{1, -2, 4}, b{0.5, 3, -1};
  expectVec3Eq(a + b, {1.5, 1, 3});
  expectVec3Eq(a - b, {0.5, -5, 5});
  expectVec3Eq(-a, {-1, 2, -4});
  expectVec3Eq(2.0 * a, {2, -4, 8});
  expectVec3Eq(a / 4.0, {0.25, -0.5, 1});
  EXPECT_EQ(length(Vec3{3, 4, 12}), 13.0);
  expectVec3Eq(normalized(Vec3{0, -3, 4}), {0, -0.6, 0.8});
  // A zero vector has no direction: its components come out not finite, never a made-up axis.
  const Vec3 none = normalized(Vec3{});
  EXPECT_FALSE(std::isfinite(none.x));
}

TEST(Vec3, ConvertsTheSdkVector) {
  // Widening is exact; narrowing rounds to the nearest float.
  const Vec3 wide = sandbox::toVec3(Vector{0.1f, -3.5f, 1e30f});
  EXPECT_EQ(wide.x, double(0.1f));
  EXPECT_NE(wide.x, 0.1);
  EXPECT_EQ(wide.y, -3.5);
  EXPECT_EQ(wide.z, double(1e30f));
  const Vector back = sandbox::toVector(Vec3{0.1, 1e-50, -16777217.0});
  EXPECT_EQ(back.X, 0.1f);
  EXPECT_EQ(back.Y, 0.0f);
  EXPECT_EQ(back.Z, -16777216.0f);
}

}  // namespace
