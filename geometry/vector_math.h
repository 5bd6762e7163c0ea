// Vector helpers on the host's Vector: sum, difference, scaling, dot, cross, length, normalize.
//
// Single precision throughout; world units; nothing is checked (a zero vector normalises to
// non-finite components, as IEEE 754 division gives).
#pragma once

#include "records.h"

inline Vector operator+(Vector a, Vector b) { return Vector{a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }
inline Vector operator-(Vector a, Vector b) { return Vector{a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
inline Vector operator-(Vector a) { return Vector{-a.X, -a.Y, -a.Z}; }
inline Vector operator*(Vector a, float s) { return Vector{a.X * s, a.Y * s, a.Z * s}; }
inline Vector operator*(float s, Vector a) { return a * s; }
inline Vector operator/(Vector a, float s) { return Vector{a.X / s, a.Y / s, a.Z / s}; }

// a.X*b.X + a.Y*b.Y + a.Z*b.Z
float dot(Vector a, Vector b);
// (a.Y*b.Z - a.Z*b.Y, a.Z*b.X - a.X*b.Z, a.X*b.Y - a.Y*b.X)
Vector cross(Vector a, Vector b);
// sqrt(X^2 + Y^2 + Z^2)
float vectorLength(Vector v);
// v divided component-wise by its length.
Vector normalize(Vector v);
