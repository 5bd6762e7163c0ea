/*
 * Clips a canvas segment to a rectangle with Liang-Barsky. The segment is treated as x0 + t*dx for
 * t in [0, 1]. The range is narrowed edge by edge and the end points are rewritten in place.
 */
#include "line_clip.h"

#include <cmath>

namespace sandbox {

bool clipToRect(CanvasSegment& s, double left, double top, double right, double bottom) {
  // Any NaN or infinite coordinate rejects the segment before dx or dy can turn non-finite.
  if (!std::isfinite(s.x0) || !std::isfinite(s.y0) || !std::isfinite(s.x1) || !std::isfinite(s.y1)) return false;
  const double dx = s.x1 - s.x0;
  const double dy = s.y1 - s.y0;
  double t0 = 0.0;
  double t1 = 1.0;
  // Each edge as p * t <= q.
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {s.x0 - left, right - s.x0, s.y0 - top, bottom - s.y0};
  for (int i = 0; i < 4; ++i) {
    // A zero p means the segment is parallel to this edge. A negative q puts it wholly outside,
    // and otherwise this edge does not cut it.
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    // A negative p means the segment enters through this edge and may raise t0. A positive p means
    // it leaves and may lower t1. The two passing each other leaves nothing inside.
    if (p[i] < 0.0) {
      if (t > t1) return false;
      if (t > t0) t0 = t;
    } else {
      if (t < t0) return false;
      if (t < t1) t1 = t;
    }
  }
  // The start is copied because `s` is overwritten while the new end points still need it.
  const double x0 = s.x0, y0 = s.y0;
  s = CanvasSegment{x0 + t0 * dx, y0 + t0 * dy, x0 + t1 * dx, y0 + t1 * dy};
  return true;
}

}  // namespace sandbox
