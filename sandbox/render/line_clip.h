// Clipping of a canvas line (pixels) to a rectangle, so that far-off end points never reach Cairo.
#pragma once

namespace sandbox {

struct CanvasSegment {
  double x0, y0, x1, y1;  // pixels
};

// Cuts `s` to the rectangle [left, right] x [top, bottom] (Liang-Barsky). Returns false when no part
// of it lies inside or a coordinate is not finite.
bool clipToRect(CanvasSegment& s, double left, double top, double right, double bottom);

}  // namespace sandbox
