#include "world_line.h"

#include <array>
#include <cmath>

#include "vector_math.h"

namespace {

bool isFinite(Vector v) { return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z); }

bool sameVector(Vector a, Vector b) { return a.X == b.X && a.Y == b.Y && a.Z == b.Z; }

}  // namespace

void WorldLine::drawProjected(CanvasWrapper canvas) const {
  const Vector2F a = canvas.ProjectF(start);
  const Vector2F b = canvas.ProjectF(end);
  if (thickness == 1.0f) {
    canvas.DrawLine(a, b);
  } else {
    canvas.DrawLine(a, b, thickness);
  }
}

float WorldLine::parameterAt(Vector point) const {
  const Vector e = end - start;
  return dot(e, point - start) / (vectorLength(e) * vectorLength(e));
}

bool WorldLine::containsPoint(Vector point) const {
  const Vector a = normalize(start - point);
  const Vector b = normalize(end - start);
  const float sine = vectorLength(cross(a, b));
  // Only a definite result rejects: a point at `start` has no direction (NaN) and stays in.
  if (static_cast<double>(sine) > 0.001) return false;
  const float t = parameterAt(point);
  return !(t < 0.0f || t > 1.0f);
}

void WorldLine::draw(CanvasWrapper canvas, const ViewFrustum& frustum) const {
  if (!frustum.describesView) return;
  // A non-finite end has no usable direction and would reach the host's projection as it is.
  if (!isFinite(start) || !isFinite(end)) return;

  const bool startInside = frustum.contains(start, 0.0f);
  const bool endInside = frustum.contains(end, 0.0f);
  if (startInside && endInside) {
    drawProjected(canvas);
    return;
  }
  // A single point outside the view: there is no direction to clip along.
  if (sameVector(start, end)) return;

  // Planes the segment crosses inside the frustum, in plane order. The 1.0 margin accepts a
  // crossing that rounding put just outside its own plane or a neighbouring one. A non-finite
  // crossing (a direction all but parallel to the plane) cannot be confirmed and is skipped.
  std::array<int, 6> candidates{};
  int count = 0;
  for (int i = 0; i < 6; ++i) {
    const Plane& plane = frustum.planes[i];
    if (!plane.crossesLine(*this)) continue;
    const Vector crossing = plane.intersectLine(*this);
    if (isFinite(crossing) && frustum.contains(crossing, 1.0f) && containsPoint(crossing)) candidates[count++] = i;
  }
  if (count == 0) return;

  WorldLine clipped = *this;
  if (startInside) {
    clipped.end = frustum.planes[candidates[0]].intersectLine(*this);
  } else if (endInside) {
    clipped.start = frustum.planes[candidates[0]].intersectLine(*this);
  } else {
    if (count < 2) return;
    // Further candidates meet the segment at (nearly) the same points, near an edge of the volume.
    const Vector a = frustum.planes[candidates[0]].intersectLine(*this);
    const Vector b = frustum.planes[candidates[1]].intersectLine(*this);
    clipped.start = vectorLength(start - a) < vectorLength(start - b) ? a : b;
    clipped.end = vectorLength(end - a) < vectorLength(end - b) ? a : b;
  }
  clipped.drawProjected(canvas);
}
