/*
 * Works on the row-vector rotation matrix. normalizeRows rescales each row, toQuaternion reads a
 * quaternion back out of the rows, and lookAtMatrix builds an orthonormal frame from a view
 * direction and an up vector.
 */
#include "geometry/rotation_matrix.h"

#include <cmath>

#include "geometry/vector_math.h"

void RotationMatrix::normalizeRows() {
  for (Vector& row : rows) row = row / vectorLength(row);
}

Quaternion RotationMatrix::toQuaternion() const {
  const float m00 = rows[0].X, m01 = rows[0].Y, m02 = rows[0].Z;
  const float m10 = rows[1].X, m11 = rows[1].Y, m12 = rows[1].Z;
  const float m20 = rows[2].X, m21 = rows[2].Y, m22 = rows[2].Z;
  const float trace = m00 + m11 + m22;
  // Branch on the largest of W, X, Y, Z so the square root is taken of a value well above 0; the
  // comparisons are strict, so ties fall through to the later branch.
  if (trace > 0.0f) {
    // For a unit quaternion trace + 1 = 4W^2, so s = 2W, g = 1/(4W) and 0.25 / g gives W back; for
    // the identity, trace 3, s 2, g 0.25, W 1 and a zero vector part.
    const float s = std::sqrt(trace + 1.0f);
    const float g = 0.5f / s;
    return Quaternion{(m12 - m21) * g, (m20 - m02) * g, (m01 - m10) * g, 0.25f / g};
  }
  if (m00 > m11 && m00 > m22) {
    const float s = 2.0f * std::sqrt(1.0f + m00 - m11 - m22);
    return Quaternion{0.25f * s, (m10 + m01) / s, (m20 + m02) / s, (m12 - m21) / s};
  }
  if (m11 > m22) {
    const float s = 2.0f * std::sqrt(1.0f + m11 - m00 - m22);
    return Quaternion{(m10 + m01) / s, 0.25f * s, (m21 + m12) / s, (m20 - m02) / s};
  }
  const float s = 2.0f * std::sqrt(1.0f + m22 - m00 - m11);
  return Quaternion{(m02 + m20) / s, (m21 + m12) / s, 0.25f * s, (m01 - m10) / s};
}

RotationMatrix lookAtMatrix(Vector from, Vector to, Vector up, float roll) {
  const Vector f = normalize(to - from);
  Vector s = cross(up, f);
  const float sideLength = vectorLength(s);
  if (sideLength == 0.0f) return RotationMatrix{};
  s = s / sideLength;
  Vector u = normalize(cross(f, s));
  // Rolling s and u about f keeps both perpendicular to f; normalising again removes the rounding
  // of the rotation.
  if (roll != 0.0f) {
    const Quaternion q = quatFromAxisAngle(f, roll);
    s = normalize(rotateVector(s, q));
    u = normalize(rotateVector(u, q));
  }
  // cross(u, -s) equals f, so these rows form a right-handed frame; s itself in the middle row
  // would give a left-handed one.
  return RotationMatrix{{u, -s, f}};
}
