#include "plane.h"

#include "vector_math.h"
#include "world_line.h"

bool Plane::crossesLine(const WorldLine& line) const {
  const Vector n = normalize(normal);
  const Vector d = normalize(line.end - line.start);
  return dot(n, d) != 0.0f;
}

Vector Plane::intersectLine(const WorldLine& line) const {
  const Vector d = normalize(line.end - line.start);
  const float k = (dot(normal, line.start) + offset) / dot(d, normal);
  return line.start - d * k;
}

Plane planeFromPoints(Vector a, Vector b, Vector c) {
  const Vector n = cross(a - b, c - b);
  const Vector normal = n / vectorLength(n);
  return Plane{normal, -dot(normal, b)};
}
