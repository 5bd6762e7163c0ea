// Unit quaternions for rotations: the record, its Hamilton product, conjugate and the builders.
//
// Single precision; angles in radians except the Rotator (integers, 65536 units a full turn).
// Nothing here normalises a quaternion: producers yield unit length only up to float rounding.
#pragma once

#include "bakkesmod/wrappers/wrapperstructs.h"

// X, Y, Z are the vector part, W the scalar part; (0, 0, 0, 1) is the identity.
struct Quaternion {
  float X = 0.0f;
  float Y = 0.0f;
  float Z = 0.0f;
  float W = 1.0f;
};

// Inline, like the vector helpers: a frame rotates a few dozen vectors, and a call costs about as
// much as the arithmetic.

// Hamilton product a (x) b: applying the result rotates by b first, then by a.
inline Quaternion operator*(Quaternion a, Quaternion b) {
  return Quaternion{a.W * b.X + a.X * b.W + a.Y * b.Z - a.Z * b.Y,  //
                    a.W * b.Y - a.X * b.Z + a.Y * b.W + a.Z * b.X,  //
                    a.W * b.Z + a.X * b.Y - a.Y * b.X + a.Z * b.W,  //
                    a.W * b.W - a.X * b.X - a.Y * b.Y - a.Z * b.Z};
}
// (-X, -Y, -Z, W); the inverse only for a unit quaternion.
inline Quaternion conjugate(Quaternion q) { return Quaternion{-q.X, -q.Y, -q.Z, q.W}; }

// Host rotator (pitch about Y, yaw about Z, roll about X) as yaw (x) pitch (x) roll: roll applies
// first, then pitch, then yaw.
Quaternion quatFromRotator(Rotator rotator);
// Rotation by `angle` radians about `axis`, which must already have unit length.
Quaternion quatFromAxisAngle(Vector axis, float angle);
// v turned by q as q (x) v (x) conjugate(q); a quaternion of length s also scales by s^2.
inline Vector rotateVector(Vector v, Quaternion q) {
  const Quaternion t = q * Quaternion{v.X, v.Y, v.Z, 0.0f};
  const Quaternion r = t * conjugate(q);
  return Vector{r.X, r.Y, r.Z};
}
