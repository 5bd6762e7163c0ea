// An oriented plane in world space and its meeting with a world line.
//
// dot(normal, p) + offset is the signed distance of p from the plane in world units (for a unit
// normal), positive on the side the normal points to.
#pragma once

#include <limits>

#include "bakkesmod/wrappers/wrapperstructs.h"
#include "geometry/vector_math.h"

struct WorldLine;

struct Plane {
  // A zero normal, whose unit normal is NaN as dividing it by its length gives.
  Plane() = default;
  Plane(Vector inwardNormal, float planeOffset);
  // The same with `unit` already worked out as normalize(inwardNormal).
  Plane(Vector inwardNormal, float planeOffset, Vector unit)
      : normal(inwardNormal), offset(planeOffset), unitNormal(unit) {}

  Vector normal;  // unit length as built, pointing to the inner side
  float offset = 0.0f;
  // `normal` divided by its length once more, as the containment and parallel tests take it: worked
  // out here once rather than on every test. Follows `normal` only through the constructor.
  Vector unitNormal{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(),
                    std::numeric_limits<float>::quiet_NaN()};

  // False only when the line's direction is exactly perpendicular to the normal (parallel plane).
  bool crossesLine(const WorldLine& line) const;
  // Where the infinite line through the segment meets the plane; not necessarily between its end
  // points. The stored normal is taken as unit length.
  Vector intersectLine(const WorldLine& line) const;
  // The same for the line through `start` along `direction`, already normalised: a clip that tests
  // every plane works the direction out once.
  Vector intersectAlong(Vector start, Vector direction) const {
    const float k = (dot(normal, start) + offset) / dot(direction, normal);
    return start - direction * k;
  }
};

// The plane through a, b and c whose normal is cross(a - b, c - b), normalised.
Plane planeFromPoints(Vector a, Vector b, Vector c);
