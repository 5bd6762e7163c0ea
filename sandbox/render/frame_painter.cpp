/*
 * Replays one frame's recorded SetColor and DrawLine calls onto a Cairo context. The current
 * colour carries from each SetColor to every later line. Each line is clipped with clipToRect
 * before it is stroked. The Cairo state is saved and restored around the pass, so the caller's
 * source, width and cap are left as they were.
 */
#include "sandbox/render/frame_painter.h"

#include <algorithm>
#include <cmath>

namespace sandbox {
namespace {

// A colour channel on Cairo's 0-1 scale; NaN counts as 0.
double channel(float value) {
  if (std::isnan(value)) return 0.0;
  // 255 gives 1.0, 128 gives about 0.502, and 300 or -5 are clamped to 1.0 or 0.0.
  return std::clamp(static_cast<double>(value), 0.0, 255.0) / 255.0;
}

}  // namespace

// Liang-Barsky: points are x0 + t*dx for t in [0, 1]. Edges the line enters through raise t0,
// edges it leaves through lower t1, and if t0 passes t1 nothing remains. Example: (-100, 0)-(100,
// 0) against x in [0, 50] gives t0 = 0.5 and t1 = 0.75, so the result is (0, 0)-(50, 0).
bool clipToRect(CanvasSegment& s, double left, double top, double right, double bottom) {
  if (!std::isfinite(s.x0) || !std::isfinite(s.y0) || !std::isfinite(s.x1) || !std::isfinite(s.y1)) return false;
  const double dx = s.x1 - s.x0;
  const double dy = s.y1 - s.y0;
  double t0 = 0.0;
  double t1 = 1.0;
  // Each edge as p * t <= q.
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {s.x0 - left, right - s.x0, s.y0 - top, bottom - s.y0};
  for (int i = 0; i < 4; ++i) {
    // The line is parallel to this edge, so it is either wholly outside it (q < 0) or this edge
    // cuts nothing.
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0.0) {
      if (t > t1) return false;
      if (t > t0) t0 = t;
    } else {
      if (t < t0) return false;
      if (t < t1) t1 = t;
    }
  }
  // The start is copied because `s` is overwritten while both new end points still need it.
  const double x0 = s.x0, y0 = s.y0;
  s = CanvasSegment{x0 + t0 * dx, y0 + t0 * dy, x0 + t1 * dx, y0 + t1 * dy};
  return true;
}

int paintCanvasCalls(cairo_t* cr, const std::vector<CallRecord>& calls, int frame, int width, int height) {
  cairo_save(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  // Opaque white until the frame's first SetColor.
  double r = 1.0, g = 1.0, b = 1.0, a = 1.0;
  int painted = 0;
  // Lines far outside the canvas are cut at this margin (pixels), wider than any line.
  const double margin = 64.0;
  for (const CallRecord& record : calls) {
    if (record.frame != frame) continue;
    if (const auto* color = callAs<SetColor>(record)) {
      r = channel(color->color.R);
      g = channel(color->color.G);
      b = channel(color->color.B);
      a = channel(color->color.A);
    } else if (const auto* line = callAs<DrawLine>(record)) {
      CanvasSegment s{line->from.X, line->from.Y, line->to.X, line->to.Y};
      double lineWidth = 1.0;
      if (line->width) {
        // A non-finite width skips the line rather than falling back to 1 pixel.
        if (!std::isfinite(*line->width)) continue;
        lineWidth = std::max(1.0, static_cast<double>(*line->width));
      }
      // Clipping at a margin wider than any line keeps the cut ends and their caps off the visible
      // canvas.
      if (!clipToRect(s, -margin, -margin, width + margin, height + margin)) continue;
      cairo_set_source_rgba(cr, r, g, b, a);
      cairo_set_line_width(cr, lineWidth);
      // Adding 0.5 puts whole positions on pixel centres, so a 1-pixel line from (2, 5) to (8, 5)
      // covers exactly row 5.
      cairo_move_to(cr, s.x0 + 0.5, s.y0 + 0.5);
      cairo_line_to(cr, s.x1 + 0.5, s.y1 + 0.5);
      cairo_stroke(cr);
      ++painted;
    }
  }
  cairo_restore(cr);
  return painted;
}

}  // namespace sandbox
