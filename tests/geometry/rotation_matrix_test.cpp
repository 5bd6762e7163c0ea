// Rotation matrices: row normalisation, the look-at builder and the branches of the quaternion conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "geometry/quaternion.h"
#include "geometry/rotation_matrix.h"
#include "tests/support/near.h"

namespace {

// The sine and cosine of 45 degrees, about 0.7071.
const float kHalf = std::sqrt(0.5f);
// Pi as a float, for the quarter-turn roll.
const float kPi = 3.14159265f;

// Each row is checked on its own, so a failure names the row.
void expectRows(const RotationMatrix& m, Vector r0, Vector r1, Vector r2, double tolerance) {
  EXPECT_TRUE(near(m.rows[0], r0, tolerance)) << "row 0";
  EXPECT_TRUE(near(m.rows[1], r1, tolerance)) << "row 1";
  EXPECT_TRUE(near(m.rows[2], r2, tolerance)) << "row 2";
}

// The quaternion must carry +X, +Y, +Z onto the rows.
void expectCarriesAxesOntoRows(const RotationMatrix& m, Quaternion q, double tolerance) {
  EXPECT_TRUE(near(rotateVector({1, 0, 0}, q), m.rows[0], tolerance)) << "+X";
  EXPECT_TRUE(near(rotateVector({0, 1, 0}, q), m.rows[1], tolerance)) << "+Y";
  EXPECT_TRUE(near(rotateVector({0, 0, 1}, q), m.rows[2], tolerance)) << "+Z";
}

// (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). (1, 1, 1) has length √3.
TEST(RotationMatrix, NormalizeRowsDividesEachRowByItsLength) {
  RotationMatrix m{{{3, 0, 4}, {0, -2, 0}, {1, 1, 1}}};
  m.normalizeRows();
  const float third = 1.0f / std::sqrt(3.0f);
  expectRows(m, {0.6f, 0, 0.8f}, {0, -1, 0}, {third, third, third}, 1e-7);

  RotationMatrix zeroRow{{{1, 0, 0}, {0, 0, 0}, {0, 0, 1}}};
  zeroRow.normalizeRows();
  // Dividing the zero row by its zero length gives 0/0, which is NaN.
  EXPECT_TRUE(std::isnan(zeroRow.rows[1].X)) << "a zero row is not guarded";
}

// In each viewing case, row 2 is the unit viewing direction, row 0 is the up vector made
// perpendicular to it, and row 1 is cross(row 2, row 0). Along +X with up +Z, that gives (0, 0,
// 1), (0, −1, 0) and (1, 0, 0). A view parallel to up, or a zero up, gives the identity.
TEST(RotationMatrix, LookAtWorkedCases) {
  struct Case {
    const char* name;
    Vector from, to, up;
    float roll;
    Vector row0, row1, row2;
    Quaternion quaternion;
  };
  const Case cases[] = {
      {"along +X", {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 0, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}, {kHalf, 0, kHalf, 0}},
      {"along +X from elsewhere, any distance",
       {5, 5, 5},
       {105, 5, 5},
       {0, 0, 1},
       0,
       {0, 0, 1},
       {0, -1, 0},
       {1, 0, 0},
       {kHalf, 0, kHalf, 0}},
      {"along +Y", {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0.5f, 0.5f, 0.5f, -0.5f}},
      {"straight up: identity", {0, 0, 0}, {0, 0, 1}, {0, 0, 1}, 0, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0, 1}},
      {"straight down: identity, roll ignored",
       {0, 0, 0},
       {0, 0, -1},
       {0, 0, 1},
       1.0f,
       {1, 0, 0},
       {0, 1, 0},
       {0, 0, 1},
       {0, 0, 0, 1}},
      {"zero up: identity", {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, 0, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0, 1}},
      {"along +X rolled a quarter turn",
       {0, 0, 0},
       {1, 0, 0},
       {0, 0, 1},
       kPi / 2,
       {0, -1, 0},
       {0, 0, -1},
       {1, 0, 0},
       {0.5f, -0.5f, 0.5f, -0.5f}},
      {"up not perpendicular to the view",
       {0, 0, 0},
       {1, 0, 1},
       {0, 0, 1},
       0,
       {-kHalf, 0, kHalf},
       {0, -1, 0},
       {kHalf, 0, kHalf},
       {0.382683456f, 0, 0.923879504f, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the direction from the first point to the second counts, not the distance between them.
    const RotationMatrix m = lookAtMatrix(c.from, c.to, c.up, c.roll);
    expectRows(m, c.row0, c.row1, c.row2, 1e-6);
    const Quaternion q = m.toQuaternion();
    // A quaternion and its negation are the same rotation; the conversion's branch fixes the sign.
    EXPECT_TRUE(near(q, c.quaternion, 1e-6));
    // Checking the rotated axes tests the conversion whatever sign the quaternion takes.
    expectCarriesAxesOntoRows(m, q, 2e-6);
  }
}

TEST(RotationMatrix, LookAtWithoutViewingDirectionIsNotGuarded) {
  // The two points coincide, so the zero viewing direction normalises to NaN, and every row built
  // from it is NaN too.
  const RotationMatrix m = lookAtMatrix({1, 2, 3}, {1, 2, 3}, {0, 0, 1}, 0);
  for (const Vector& row : m.rows) EXPECT_TRUE(std::isnan(row.X) && std::isnan(row.Y) && std::isnan(row.Z));
}

// The trace branch is taken only when the trace is strictly above 0. Otherwise the largest
// diagonal entry is picked by strict comparison, so a tie falls to the later branch.
TEST(RotationMatrix, ToQuaternionBranchesWithStrictComparisons) {
  struct Case {
    const char* name;
    RotationMatrix m;
    Quaternion quaternion;
  };
  const Case cases[] = {
      {"identity: trace > 0", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0, 1}},
      {"half turn about X: m00 largest", {{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}}, {1, 0, 0, 0}},
      {"half turn about Y: m11 largest", {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}, {0, 1, 0, 0}},
      {"half turn about Z: m22 largest", {{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}}, {0, 0, 1, 0}},
      // Trace exactly 0 is not > 0: the last branch, which gives the negation of what the first would.
      {"trace exactly 0", {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}}, {0.5f, 0.5f, 0.5f, -0.5f}},
      // m00 equal to m11 is not greater: the m11 branch. Skewed so the two branches differ.
      {"m00 == m11 > m22", {{{0, 1, 0}, {0.5f, 0, 0}, {0, 0, -1}}}, {0.530330086f, kHalf, 0, 0}},
      // m00 equal to m22 and m11 below both: the last branch.
      {"m00 == m22 > m11", {{{0, 0, 1}, {0, -1, 0}, {1, 0, 0}}}, {kHalf, 0, kHalf, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Compared component by component, so the sign that each branch gives must match as well.
    EXPECT_TRUE(near(c.m.toQuaternion(), c.quaternion, 1e-6));
  }
}

TEST(RotationMatrix, ToQuaternionRoundTripsRandomRotations) {
  // A fixed seed keeps the 500 rotators the same on every run.
  std::mt19937 random(7);
  // Up to half a turn either way in each angle.
  std::uniform_int_distribution<int> angle(-32768, 32767);
  for (int n = 0; n < 500; ++n) {
    const Rotator r{angle(random), angle(random), angle(random)};
    SCOPED_TRACE(testing::Message() << "rotator " << r.Pitch << ", " << r.Yaw << ", " << r.Roll);
    const Quaternion source = quatFromRotator(r);
    // The rows are the images of the three axes, so they form a rotation matrix up to float
    // rounding.
    const RotationMatrix m{
        {rotateVector({1, 0, 0}, source), rotateVector({0, 1, 0}, source), rotateVector({0, 0, 1}, source)}};
    // The rotated axes are compared rather than the components, so either sign of the recovered
    // quaternion passes.
    expectCarriesAxesOntoRows(m, m.toQuaternion(), 5e-6);
  }
}

}  // namespace
