#include "geometry/arrow_cone.h"

#include <array>
#include <memory>
#include <new>

#include "geometry/quaternion.h"
#include "geometry/rotation_matrix.h"
#include "geometry/vector_math.h"

namespace {

// Rim positions for up to this many segments live on the stack; more take one heap block.
constexpr int kStackSegments = 64;

void drawSegment(CanvasWrapper& canvas, Vector2F from, Vector2F to, float thickness) {
  if (thickness == 1.0f) {
    canvas.DrawLine(from, to);
  } else {
    canvas.DrawLine(from, to, thickness);
  }
}

// Unit rim point i of n, (cos, sin, 0) of its angle up to rounding, in the cone's local frame.
Vector unitRimPoint(int i, int n, float startAngle) {
  // 6.283185 is one float step below 2 pi.
  const float angle = 6.283185f / static_cast<float>(n) * static_cast<float>(i) + startAngle;
  return rotateVector(Vector{1.0f, 0.0f, 0.0f}, quatFromAxisAngle(Vector{0.0f, 0.0f, 1.0f}, angle));
}

// The axis arrows' tips always have 8 rim points from angle 0: their unit rim is worked out once,
// from the same expression, so it holds the same floats every cone would compute.
constexpr int kArrowSegments = 8;
const std::array<Vector, kArrowSegments>& arrowRim() {
  static const std::array<Vector, kArrowSegments> rim = [] {
    std::array<Vector, kArrowSegments> points;
    for (int i = 0; i < kArrowSegments; ++i)
      points[static_cast<std::size_t>(i)] = unitRimPoint(i, kArrowSegments, 0.0f);
    return points;
  }();
  return rim;
}

}  // namespace

void ArrowCone::draw(CanvasWrapper canvas) const {
  const Vector d = normalize(direction);
  // Carries +Z onto d and +X onto the base's up side; the identity when d is vertical.
  const Quaternion orientation = lookAtMatrix(location, location + d, Vector{0.0f, 0.0f, 1.0f}, 0.0f).toQuaternion();

  const int n = segments > 0 ? segments : 0;
  std::array<Vector2F, kStackSegments> stackRim;
  std::unique_ptr<Vector2F[]> heapRim;
  Vector2F* rim = stackRim.data();
  if (n > kStackSegments) {
    heapRim.reset(new (std::nothrow) Vector2F[static_cast<std::size_t>(n)]);
    if (!heapRim) return;  // no memory for the ring: draw nothing rather than part of it
    rim = heapRim.get();
  }

  const Vector2F apex = canvas.ProjectF(location + d * height);
  // Either zero adds nothing to a rim angle, so -0 selects the arrows' rim as well.
  const Vector* arrowUnits = n == kArrowSegments && startAngle == 0.0f ? arrowRim().data() : nullptr;
  for (int i = 0; i < n; ++i) {
    const Vector unit = arrowUnits != nullptr ? arrowUnits[i] : unitRimPoint(i, n, startAngle);
    rim[i] = canvas.ProjectF(location + rotateVector(unit * radius, orientation));
  }

  for (int i = 0; i < n; ++i) {
    const Vector2F next = i + 1 < n ? rim[i + 1] : rim[0];
    drawSegment(canvas, rim[i], next, thickness);
    drawSegment(canvas, rim[i], apex, thickness);
  }
}
