// Tolerant comparisons for geometry tests: vectors, quaternions and canvas points within a tolerance.
//
// Use as EXPECT_TRUE(near(actual, expected, tolerance)); a failure prints both values in full and
// the component that is furthest off.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>

#include "bakkesmod/wrappers/wrapperstructs.h"
#include "geometry/quaternion.h"

namespace near_detail {

inline std::string format(const float* values, std::size_t count) {
  std::string text = "(";
  for (std::size_t i = 0; i < count; ++i) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(values[i]));
    text += (i == 0 ? "" : ", ");
    text += buffer;
  }
  return text + ")";
}

// Compares component-wise; NaN is never near anything, not even NaN.
inline ::testing::AssertionResult compare(const float* actual, const float* expected, std::size_t count,
                                          const char* names, double tolerance) {
  std::size_t worst = 0;
  double worstError = -1.0;
  for (std::size_t i = 0; i < count; ++i) {
    const double error = std::fabs(static_cast<double>(actual[i]) - static_cast<double>(expected[i]));
    if (!(error <= worstError)) {
      worst = i;
      worstError = error;
    }
  }
  if (worstError <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << format(actual, count) << " is not within " << tolerance << " of "
                                       << format(expected, count) << ": " << names[worst] << " is off by "
                                       << worstError;
}

}  // namespace near_detail

inline ::testing::AssertionResult near(Vector actual, Vector expected, double tolerance) {
  const float a[] = {actual.X, actual.Y, actual.Z};
  const float e[] = {expected.X, expected.Y, expected.Z};
  return near_detail::compare(a, e, 3, "XYZ", tolerance);
}

inline ::testing::AssertionResult near(Quaternion actual, Quaternion expected, double tolerance) {
  const float a[] = {actual.X, actual.Y, actual.Z, actual.W};
  const float e[] = {expected.X, expected.Y, expected.Z, expected.W};
  return near_detail::compare(a, e, 4, "XYZW", tolerance);
}

inline ::testing::AssertionResult near(Vector2F actual, Vector2F expected, double tolerance) {
  const float a[] = {actual.X, actual.Y};
  const float e[] = {expected.X, expected.Y};
  return near_detail::compare(a, e, 2, "XY", tolerance);
}
