// An oriented plane in world space and its meeting with a world line.
//
// dot(normal, p) + offset is the signed distance of p from the plane in world units (for a unit
// normal), positive on the side the normal points to.
#pragma once

#include "bakkesmod/wrappers/wrapperstructs.h"

struct WorldLine;

struct Plane {
  Vector normal;  // unit length as built, pointing to the inner side
  float offset = 0.0f;

  // False only when the line's direction is exactly perpendicular to the normal (parallel plane).
  bool crossesLine(const WorldLine& line) const;
  // Where the infinite line through the segment meets the plane; not necessarily between its end
  // points. The stored normal is taken as unit length.
  Vector intersectLine(const WorldLine& line) const;
};

// The plane through a, b and c whose normal is cross(a - b, c - b), normalised.
Plane planeFromPoints(Vector a, Vector b, Vector c);
