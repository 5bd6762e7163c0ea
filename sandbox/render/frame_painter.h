// Paints the canvas calls a plugin made in one frame (SetColor and DrawLine, as the recorder holds
// them) with Cairo, anti-aliased, on top of whatever the surface already shows.
//
// - Colours are 0-255 per channel, alpha included; channels outside that range are clamped.
//   Until the frame's first SetColor the canvas draws opaque white.
// - A DrawLine without a width is 1 pixel wide; a width below 1 is drawn 1 pixel wide too.
// - Canvas positions name pixel centres: (x, y) is the centre of pixel column x, row y, so a 1-pixel
//   line between whole positions covers whole pixel rows or columns. Lines end flat at their end
//   points (the two end pixels are half covered).
// - A line with a non-finite coordinate is skipped; the rest is cut to a margin around the canvas.
#pragma once

#include <cairo.h>

#include <vector>

#include "sandbox/host/call_records.h"

namespace sandbox {

// A canvas line, clipped so that far-off end points never reach Cairo.
struct CanvasSegment {
  double x0, y0, x1, y1;  // pixels
};

// Cuts `s` to the rectangle [left, right] x [top, bottom] (Liang-Barsky). Returns false when no part
// of it lies inside or a coordinate is not finite.
bool clipToRect(CanvasSegment& s, double left, double top, double right, double bottom);

// Paints the SetColor and DrawLine records of `calls` made in frame `frame`; other calls are ignored.
// Returns the number of lines painted (skipped and fully off-canvas lines not counted).
int paintCanvasCalls(cairo_t* cr, const std::vector<CallRecord>& calls, int frame, int width, int height);

}  // namespace sandbox
