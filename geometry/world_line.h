// A world-space segment drawn on the canvas, clipped to the view frustum before projection.
//
// End points in world units; thickness in canvas pixels, where exactly 1.0 selects the host's line
// call without a width. The canvas's current colour is used; nothing here sets one.
#pragma once

#include "bakkesmod/wrappers/canvaswrapper.h"
#include "bakkesmod/wrappers/wrapperstructs.h"
#include "geometry/view_frustum.h"

struct WorldLine {
  Vector start;
  Vector end;
  float thickness = 1.0f;

  // Clips the segment to the frustum, projects what is left and draws one canvas line; draws
  // nothing when no piece of it can be confirmed inside. Hands the host only finite points.
  void draw(CanvasWrapper canvas, const ViewFrustum& frustum) const;
  // draw() for a caller that has already tested both ends with frustum.contains(point, 0.0): the
  // lines of a chain share their end points, and each point is then tested once.
  void drawTested(CanvasWrapper canvas, const ViewFrustum& frustum, bool startInside, bool endInside) const;
  // Projects both end points as they are and draws one canvas line between them.
  void drawProjected(CanvasWrapper canvas) const;
  // Whether `point` lies on the segment: within a sine of 0.001 of its direction, ends included.
  bool containsPoint(Vector point) const;
  // Position of the point's projection onto the line: 0 at start, 1 at end.
  float parameterAt(Vector point) const;

 private:
  // The clip and draw after the checks, on the copy of the canvas that draw() received.
  void clip(CanvasWrapper& canvas, const ViewFrustum& frustum, bool startInside, bool endInside) const;
};
