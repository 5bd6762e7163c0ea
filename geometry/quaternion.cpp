#include "geometry/quaternion.h"

#include <cmath>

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
