// Vector helpers the host SDK lacks: negation, scaling from the left, dot, cross, length, normalize,
// the finiteness test; and pi, the one the geometry's angle conversions start from. Sum, difference
// and scaling by a float on the right come with the SDK's Vector.
//
// Single precision throughout; world units; nothing is checked (a zero vector normalises to
// non-finite components, as IEEE 754 division gives).
#pragma once

#include <cmath>

#include "bakkesmod/wrappers/wrapperstructs.h"

// Pi to double precision; degrees become radians through it.
inline constexpr double kPi = 3.141592653589793;
// Pi / 180 rounded once to float (0.017453292f).
inline constexpr float kRadiansPerDegree = static_cast<float>(kPi / 180.0);
static_assert(kRadiansPerDegree == 0.017453292f);

inline Vector operator-(Vector a) { return Vector{-a.X, -a.Y, -a.Z}; }
inline Vector operator*(float s, Vector a) { return a * s; }

// Inline: these run hundreds of times a frame, and a call costs more than the arithmetic.

// a.X*b.X + a.Y*b.Y + a.Z*b.Z
inline float dot(Vector a, Vector b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
// (a.Y*b.Z - a.Z*b.Y, a.Z*b.X - a.X*b.Z, a.X*b.Y - a.Y*b.X)
inline Vector cross(Vector a, Vector b) {
  return Vector{a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}
// sqrt(X^2 + Y^2 + Z^2), in single precision
inline float vectorLength(Vector v) { return std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z); }
// v divided component-wise by its length.
inline Vector normalize(Vector v) {
  const float length = vectorLength(v);
  return Vector{v.X / length, v.Y / length, v.Z / length};
}
// True when no component is NaN or infinite.
inline bool isFinite(Vector v) { return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z); }
