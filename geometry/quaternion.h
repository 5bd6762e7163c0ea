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

// Hamilton product a (x) b: applying the result rotates by b first, then by a.
Quaternion operator*(Quaternion a, Quaternion b);
// (-X, -Y, -Z, W); the inverse only for a unit quaternion.
Quaternion conjugate(Quaternion q);

// Host rotator (pitch about Y, yaw about Z, roll about X) as yaw (x) pitch (x) roll: roll applies
// first, then pitch, then yaw.
Quaternion quatFromRotator(Rotator rotator);
// Rotation by `angle` radians about `axis`, which must already have unit length.
Quaternion quatFromAxisAngle(Vector axis, float angle);
// v turned by q as q (x) v (x) conjugate(q); a quaternion of length s also scales by s^2.
Vector rotateVector(Vector v, Quaternion q);
