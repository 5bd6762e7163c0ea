// The volume of world space the camera sees this frame, between a near and a far distance.
//
// World units throughout; the field of view is horizontal, in degrees. Plane normals point into
// the volume; the planes are kept in a fixed order that the line clip walks and breaks ties by.
#pragma once

#include "bakkesmod/wrappers/canvaswrapper.h"
#include "bakkesmod/wrappers/wrapperstructs.h"
#include "geometry/plane.h"
#include "geometry/quaternion.h"
#include "geometry/vector_math.h"

struct ViewFrustum {
  enum PlaneIndex { kTop = 0, kBottom = 1, kLeft = 2, kRight = 3, kNear = 4, kFar = 5 };

  // Far top-left, far top-right, far bottom-right, far bottom-left, then the same four near.
  Vector corners[8];
  // In PlaneIndex order: top, bottom, left, right, near, far. Set through setPlanes().
  Plane planes[6];
  // False when the canvas has no area, the field of view is not inside (0, 180) degrees or the
  // planes came out non-finite: such a frustum describes no view and clipped lines draw nothing.
  bool describesView = false;

  // Sets the six planes, in PlaneIndex order, and whether they describe a view.
  void setPlanes(const Plane (&inward)[6], bool view);

  // True when `point` lies strictly more than -margin world units from every plane on its inner
  // side, dot(unitNormal, point) + offset + margin > 0; a plane whose value is not a definite <= 0
  // (NaN) does not reject.
  bool contains(Vector point, float margin) const {
    for (const Plane& plane : planes) {
      if (dot(plane.unitNormal, point) + plane.offset + margin <= 0.0f) return false;
    }
    return true;
  }
};

// The frustum of a camera at `location` turned by `rotation` (its forward axis is the image of
// +X, right of +Y, up of +Z), with a horizontal field of view of `fovDegrees`, the vertical extent
// following the canvas's aspect ratio, cut at `nearDistance` and `farDistance` along the forward
// axis. Reads the canvas size once through its own copy of the handle.
ViewFrustum buildViewFrustum(CanvasWrapper canvas, Quaternion rotation, Vector location, float fovDegrees,
                             float nearDistance, float farDistance);
