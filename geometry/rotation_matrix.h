// A 3x3 rotation as three row vectors, the look-at builder and the conversion to a quaternion.
//
// Row i is the image of world axis i (0 X, 1 Y, 2 Z) under the rotation; m_ij below is component
// j of row i. Single precision; roll in radians.
#pragma once

#include "bakkesmod/wrappers/wrapperstructs.h"
#include "geometry/quaternion.h"

struct RotationMatrix {
  Vector rows[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

  // Divides each row by its own length, row 0 first; a zero row becomes non-finite.
  void normalizeRows();
  // The quaternion that, used with rotateVector, carries +X, +Y and +Z onto rows 0, 1 and 2.
  Quaternion toQuaternion() const;
};

// The rotation carrying +Z onto the viewing direction f = normalize(to - from), +X onto the part of
// `up` perpendicular to f (then turned by `roll` radians about f) and +Y onto what completes a
// right-handed frame. The identity when cross(up, f) has length exactly 0 (f along up, or a zero
// up); a zero viewing direction is not guarded and gives non-finite rows.
RotationMatrix lookAtMatrix(Vector from, Vector to, Vector up, float roll);
