#include "quaternion.h"

#include <cmath>

Quaternion operator*(Quaternion a, Quaternion b) {
  return Quaternion{a.W * b.X + a.X * b.W + a.Y * b.Z - a.Z * b.Y,  //
                    a.W * b.Y - a.X * b.Z + a.Y * b.W + a.Z * b.X,  //
                    a.W * b.Z + a.X * b.Y - a.Y * b.X + a.Z * b.W,  //
                    a.W * b.W - a.X * b.X - a.Y * b.Y - a.Z * b.Z};
}

Quaternion conjugate(Quaternion q) { return Quaternion{-q.X, -q.Y, -q.Z, q.W}; }

Quaternion quatFromRotator(Rotator rotator) {
  // Half angle per host unit: pi / 65536 to float accuracy (a hair above it), so 65536 units
  // make one full turn.
  constexpr float kHalfAnglePerUnit = 4.7936912e-5f;
  const float p = static_cast<float>(rotator.Pitch) * kHalfAnglePerUnit;
  const float y = static_cast<float>(rotator.Yaw) * kHalfAnglePerUnit;
  const float r = static_cast<float>(rotator.Roll) * kHalfAnglePerUnit;
  const float sP = std::sin(p), cP = std::cos(p);
  const float sY = std::sin(y), cY = std::cos(y);
  const float sR = std::sin(r), cR = std::cos(r);
  // Expanded qYaw (x) qPitch (x) qRoll with qPitch = (0, -sP, 0, cP), qYaw = (0, 0, sY, cY),
  // qRoll = (-sR, 0, 0, cR): positive pitch lifts +X towards +Z, positive roll takes +Y to -Z.
  return Quaternion{cR * sP * sY - sR * cP * cY,   //
                    -cR * sP * cY - sR * cP * sY,  //
                    cR * cP * sY - sR * sP * cY,   //
                    cR * cP * cY + sR * sP * sY};
}

Quaternion quatFromAxisAngle(Vector axis, float angle) {
  const float h = angle * 0.5f;
  const float s = std::sin(h);
  return Quaternion{axis.X * s, axis.Y * s, axis.Z * s, std::cos(h)};
}

Vector rotateVector(Vector v, Quaternion q) {
  const Quaternion t = q * Quaternion{v.X, v.Y, v.Z, 0.0f};
  const Quaternion r = t * conjugate(q);
  return Vector{r.X, r.Y, r.Z};
}
