/*
 * Builds planes and meets them with lines; the constructor stores the unit normal once, and
 * planeFromPoints divides the cross product by its own length.
 */
#include "geometry/plane.h"

#include "geometry/vector_math.h"
#include "geometry/world_line.h"

Plane::Plane(Vector inwardNormal, float planeOffset)
    : normal(inwardNormal), offset(planeOffset), unitNormal(normalize(inwardNormal)) {}

bool Plane::crossesLine(const WorldLine& line) const {
  return dot(unitNormal, normalize(line.end - line.start)) != 0.0f;
}

Vector Plane::intersectLine(const WorldLine& line) const {
  return intersectAlong(line.start, normalize(line.end - line.start));
}

Plane planeFromPoints(Vector a, Vector b, Vector c) {
  const Vector n = cross(a - b, c - b);
  const Vector normal = n / vectorLength(n);
  // With this offset, dot(normal, b) + offset is 0, so b lies on the plane; a and c do as well,
  // since the normal is perpendicular to both edges.
  return Plane{normal, -dot(normal, b)};
}
