/*
 * Projects world points onto a canvas with a pinhole camera built from the camera's rotation and
 * field of view.
 */
#include "sandbox/core/projection.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sandbox {
namespace {

// Multiplies the matrix by a column vector, one row dot product per component.
Vec3 rotate(const double m[3][3], Vec3 v) {
  return {dot({m[0][0], m[0][1], m[0][2]}, v), dot({m[1][0], m[1][1], m[1][2]}, v),
          dot({m[2][0], m[2][1], m[2][2]}, v)};
}

void multiply(const double a[3][3], const double b[3][3], double out[3][3]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
}

}  // namespace

double focalLength(const CameraState& camera, double canvasWidth) {
  // The field of view is in degrees and clamped so the tangent stays finite and positive;
  // fov·π/360 is half the angle in radians.
  const double fov = std::clamp(double(camera.fov), 1e-3, 179.999);
  // Example: width 1920 and fov 90 give tan(45°) = 1, so the focal length is 960.
  return (canvasWidth / 2.0) / std::tan(fov * kPi / 360.0);
}

CameraFrame cameraFrame(Rotator rotation) {
  const double p = rotation.Pitch * kRadiansPerUnit;
  const double y = rotation.Yaw * kRadiansPerUnit;
  const double r = rotation.Roll * kRadiansPerUnit;
  // R = Rz(yaw) * Ry(-pitch) * Rx(-roll), column vectors.
  const double rz[3][3] = {{std::cos(y), -std::sin(y), 0}, {std::sin(y), std::cos(y), 0}, {0, 0, 1}};
  const double ry[3][3] = {{std::cos(p), 0, -std::sin(p)}, {0, 1, 0}, {std::sin(p), 0, std::cos(p)}};
  const double rx[3][3] = {{1, 0, 0}, {0, std::cos(r), std::sin(r)}, {0, -std::sin(r), std::cos(r)}};
  double zy[3][3];
  double m[3][3];
  multiply(rz, ry, zy);
  multiply(zy, rx, m);
  // Multiplying by the unit axes picks out the columns of m; zero rotation gives forward (1,0,0),
  // right (0,1,0) and up (0,0,1).
  return CameraFrame{rotate(m, {1, 0, 0}), rotate(m, {0, 1, 0}), rotate(m, {0, 0, 1})};
}

Vector2F projectPoint(const CameraState& camera, Vector2 canvasSize, Vector point) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double w = canvasSize.X;
  const double h = canvasSize.Y;
  const Vec3 d = toVec3(point) - toVec3(camera.location);
  if (!std::isfinite(d.x) || !std::isfinite(d.y) || !std::isfinite(d.z) || !std::isfinite(camera.fov))
    return Vector2F{float(nan), float(nan)};
  const CameraFrame f = cameraFrame(camera.rotation);
  double depth = dot(d, f.forward);
  // A depth of 0 or less than 1e-3 in size becomes ±1e-3 (0 becomes +1e-3), and the sign carries
  // into x and y.
  if (std::fabs(depth) < 1e-3) depth = depth < 0 ? -1e-3 : 1e-3;
  const double focal = focalLength(camera, w);
  // Example: canvas 1920×1080, fov 90, zero rotation, d = (100, 50, 0) gives depth 100, x = 960 +
  // 960·50/100 = 1440 and y = 540.
  const double x = w / 2.0 + focal * dot(d, f.right) / depth;
  const double y = h / 2.0 - focal * dot(d, f.up) / depth;
  // Clamping to ±1e7 keeps the float conversion finite for points near the depth limit.
  return Vector2F{static_cast<float>(std::clamp(x, -1e7, 1e7)), static_cast<float>(std::clamp(y, -1e7, 1e7))};
}

}  // namespace sandbox
