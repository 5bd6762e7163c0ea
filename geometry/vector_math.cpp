/*
 * Dot, cross, length and normalize, with the header's formulas; normalize works out the length
 * once and divides all three components by it.
 */
#include "vector_math.h"

#include <cmath>

float dot(Vector a, Vector b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }

Vector cross(Vector a, Vector b) {
  return Vector{a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}

float vectorLength(Vector v) { return std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z); }

Vector normalize(Vector v) {
  const float length = vectorLength(v);
  return Vector{v.X / length, v.Y / length, v.Z / length};
}
