#include "geometry/world_line.h"

#include <array>
#include <cmath>

#include "geometry/vector_math.h"

namespace {

bool sameVector(Vector a, Vector b) { return a.X == b.X && a.Y == b.Y && a.Z == b.Z; }

// What every plane's test needs of a segment, worked out once per segment: start to end, its length
// and squared length, and its direction (start to end, normalised).
struct Span {
  explicit Span(const WorldLine& line)
      : start(line.start),
        toEnd(line.end - line.start),
        length(vectorLength(toEnd)),
        lengthSquared(length * length),
        direction{toEnd.X / length, toEnd.Y / length, toEnd.Z / length} {}

  // Whether `point` lies on the segment: within a sine of 0.001 of its direction, and between its
  // ends (both included).
  bool holds(Vector point) const {
    const float sine = vectorLength(cross(normalize(start - point), direction));
    // Only a definite result rejects: a point at `start` has no direction (NaN) and stays in.
    if (static_cast<double>(sine) > 0.001) return false;
    const float t = dot(toEnd, point - start) / lengthSquared;
    return !(t < 0.0f || t > 1.0f);
  }

  Vector start;
  Vector toEnd;
  float length;
  float lengthSquared;
  Vector direction;
};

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

bool WorldLine::containsPoint(Vector point) const { return Span(*this).holds(point); }

void WorldLine::draw(CanvasWrapper canvas, const ViewFrustum& frustum) const {
  if (!frustum.describesView) return;
  // A non-finite end has no usable direction and would reach the host's projection as it is.
  if (!isFinite(start) || !isFinite(end)) return;
  clip(canvas, frustum, frustum.contains(start, 0.0f), frustum.contains(end, 0.0f));
}

void WorldLine::drawTested(CanvasWrapper canvas, const ViewFrustum& frustum, bool startInside, bool endInside) const {
  if (!frustum.describesView) return;
  if (!isFinite(start) || !isFinite(end)) return;
  clip(canvas, frustum, startInside, endInside);
}

void WorldLine::clip(CanvasWrapper& canvas, const ViewFrustum& frustum, bool startInside, bool endInside) const {
  if (startInside && endInside) {
    drawProjected(canvas);
    return;
  }
  // A single point outside the view: there is no direction to clip along.
  if (sameVector(start, end)) return;

  // Crossings with the planes the segment meets inside the frustum, in plane order. The 1.0 margin
  // accepts a crossing that rounding put just outside its own plane or a neighbouring one. A
  // non-finite crossing (a direction all but parallel to the plane) cannot be confirmed and is
  // skipped. Only the first one (one end inside) or two (both outside) are ever used.
  const Span span(*this);
  const int wanted = startInside || endInside ? 1 : 2;
  std::array<Vector, 2> crossings{};
  int count = 0;
  for (const Plane& plane : frustum.planes) {
    if (!(dot(plane.unitNormal, span.direction) != 0.0f)) continue;  // parallel to the plane
    const Vector crossing = plane.intersectAlong(start, span.direction);
    if (!isFinite(crossing) || !frustum.contains(crossing, 1.0f) || !span.holds(crossing)) continue;
    crossings[static_cast<std::size_t>(count++)] = crossing;
    if (count == wanted) break;
  }
  if (count == 0) return;

  WorldLine clipped = *this;
  if (startInside) {
    clipped.end = crossings[0];
  } else if (endInside) {
    clipped.start = crossings[0];
  } else {
    if (count < 2) return;
    // Further candidates meet the segment at (nearly) the same points, near an edge of the volume.
    const Vector a = crossings[0];
    const Vector b = crossings[1];
    clipped.start = vectorLength(start - a) < vectorLength(start - b) ? a : b;
    clipped.end = vectorLength(end - a) < vectorLength(end - b) ? a : b;
  }
  clipped.drawProjected(canvas);
}
