// A wire-frame cone drawn as an arrow tip: a ring of rim points, each joined to the next and to the apex.
//
// World units for positions and lengths, radians for the start angle, canvas pixels for the line
// thickness (exactly 1.0 selects the host's line call without a width). Not clipped: every point
// goes straight to the host's projection.
#pragma once

#include <cstdint>

#include "bakkesmod/wrappers/canvaswrapper.h"
#include "bakkesmod/wrappers/wrapperstructs.h"

struct ArrowCone {
  Vector location;          // centre of the base circle (the apex sits `height` ahead of it)
  Vector direction;         // from the base towards the apex; any non-zero length
  float radius = 0.0f;      // of the base circle
  float height = 0.0f;      // from `location` to the apex
  float startAngle = 0.0f;  // angle of the first rim point, measured from the base's up side
  float thickness = 1.0f;
  std::int32_t segments = 0;  // rim points, rim edges and spokes; <= 0 draws no line

  // Projects the apex, then the rim points in order, then draws edge 0, spoke 0, edge 1, spoke 1,
  // ... in the canvas's current colour.
  void draw(CanvasWrapper canvas) const;
};
