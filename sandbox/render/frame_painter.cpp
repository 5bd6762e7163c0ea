#include "frame_painter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "line_clip.h"
#include "recorder.h"

namespace sandbox {
namespace {

double channel(const TraceJson& value) {
  if (!value.is_number()) return 0.0;
  const double v = value.get<double>();
  if (std::isnan(v)) return 0.0;
  return std::clamp(v, 0.0, 255.0) / 255.0;
}

double coordinate(const TraceJson& point, std::size_t i) {
  if (!point.is_array() || point.size() <= i || !point[i].is_number()) return std::numeric_limits<double>::quiet_NaN();
  return point[i].get<double>();
}

// The field `key` of a record, or null when it has none.
const TraceJson& field(const TraceJson& call, const char* key) {
  static const TraceJson kNull;
  const auto it = call.find(key);
  return it == call.end() ? kNull : *it;
}

}  // namespace

int paintCanvasCalls(cairo_t* cr, const std::vector<TraceJson>& calls, int frame, int width, int height) {
  cairo_save(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  double r = 1.0, g = 1.0, b = 1.0, a = 1.0;
  int painted = 0;
  // Lines far outside the canvas are cut at this margin (pixels), wider than any line.
  const double margin = 64.0;
  for (const TraceJson& call : calls) {
    if (!call.is_object() || field(call, "frame") != frame) continue;
    const TraceJson& op = field(call, "op");
    if (op == "SetColor") {
      const TraceJson& c = field(call, "color");
      if (c.is_array() && c.size() == 4) {
        r = channel(c[0]);
        g = channel(c[1]);
        b = channel(c[2]);
        a = channel(c[3]);
      }
    } else if (op == "DrawLine") {
      const TraceJson& from = field(call, "from");
      const TraceJson& to = field(call, "to");
      CanvasSegment s{coordinate(from, 0), coordinate(from, 1), coordinate(to, 0), coordinate(to, 1)};
      double lineWidth = 1.0;
      if (call.contains("width")) {
        const TraceJson& w = field(call, "width");
        if (!w.is_number() || !std::isfinite(w.get<double>())) continue;
        lineWidth = std::max(1.0, w.get<double>());
      }
      if (!clipToRect(s, -margin, -margin, width + margin, height + margin)) continue;
      cairo_set_source_rgba(cr, r, g, b, a);
      cairo_set_line_width(cr, lineWidth);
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
