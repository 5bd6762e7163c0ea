// A 3-vector of doubles for the sandbox's own geometry, so that the host's picture of the world does not
// share the plugin's float rounding; host axes (+X forward, +Y right, +Z up), nothing checked.
#pragma once

#include <cmath>

#include "bakkesmod/wrappers/wrapperstructs.h"

namespace sandbox {

struct Vec3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// Component-wise sum, difference, negation and scaling; scaling multiplies each component once.
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(double k, Vec3 a) { return {k * a.x, k * a.y, k * a.z}; }
inline Vec3 operator/(Vec3 a, double k) { return {a.x / k, a.y / k, a.z / k}; }

// a.x*b.x + a.y*b.y + a.z*b.z, summed in that order.
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// (a.y*b.z - a.z*b.y, a.z*b.x - a.x*b.z, a.x*b.y - a.y*b.x): component form, the same in either
// handedness; in the host's left-handed axes forward x right is up.
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double length(Vec3 v) { return std::sqrt(dot(v, v)); }
// v divided component-wise by its length.
inline Vec3 normalized(Vec3 v) { return v / length(v); }

// The SDK's single-precision Vector, widened exactly or rounded to the nearest float.
inline Vec3 toVec3(Vector v) { return {v.X, v.Y, v.Z}; }
inline Vector toVector(Vec3 v) {
  return Vector{static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

}  // namespace sandbox
