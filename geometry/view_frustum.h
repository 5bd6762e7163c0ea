// The volume of world space the camera sees this frame, between a near and a far distance.
//
// World units throughout; the field of view is horizontal, in degrees. Plane normals point into
// the volume; the planes are kept in a fixed order that the line clip walks and breaks ties by.
#pragma once

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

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

  ViewFrustum() { fillLanes(); }

  // Sets the six planes, in PlaneIndex order, and whether they describe a view.
  void setPlanes(const Plane (&inward)[6], bool view);

  // True when `point` lies strictly more than -margin world units from every plane on its inner
  // side, dot(unitNormal, point) + offset + margin > 0; a plane whose value is not a definite <= 0
  // (NaN) does not reject.
  bool contains(Vector point, float margin) const {
#if defined(__SSE__) || defined(_M_X64)
    // Four planes at a time; each lane does the scalar test's operations in its order, so the
    // answer is the same to the bit.
    const __m128 x = _mm_set1_ps(point.X), y = _mm_set1_ps(point.Y), z = _mm_set1_ps(point.Z);
    const __m128 m = _mm_set1_ps(margin);
    const __m128 zero = _mm_setzero_ps();
    __m128 rejects = zero;
    for (int i = 0; i < kLanes; i += 4) {
      __m128 v = _mm_add_ps(_mm_mul_ps(_mm_load_ps(unitX_ + i), x), _mm_mul_ps(_mm_load_ps(unitY_ + i), y));
      v = _mm_add_ps(v, _mm_mul_ps(_mm_load_ps(unitZ_ + i), z));
      v = _mm_add_ps(_mm_add_ps(v, _mm_load_ps(offset_ + i)), m);
      rejects = _mm_or_ps(rejects, _mm_cmple_ps(v, zero));
    }
    return _mm_movemask_ps(rejects) == 0;
#else
    for (int i = 0; i < kLanes; ++i) {
      const float v = unitX_[i] * point.X + unitY_[i] * point.Y + unitZ_[i] * point.Z + offset_[i] + margin;
      if (v <= 0.0f) return false;
    }
    return true;
#endif
  }

 private:
  void fillLanes();

  // The planes' unit normals and offsets by component, for the containment test, padded with two
  // planes that reject no point (zero normal, infinite offset).
  static constexpr int kLanes = 8;
  alignas(16) float unitX_[kLanes];
  alignas(16) float unitY_[kLanes];
  alignas(16) float unitZ_[kLanes];
  alignas(16) float offset_[kLanes];
};

// The frustum of a camera at `location` turned by `rotation` (its forward axis is the image of
// +X, right of +Y, up of +Z), with a horizontal field of view of `fovDegrees`, the vertical extent
// following the canvas's aspect ratio, cut at `nearDistance` and `farDistance` along the forward
// axis. Reads the canvas size once through its own copy of the handle.
ViewFrustum buildViewFrustum(CanvasWrapper canvas, Quaternion rotation, Vector location, float fovDegrees,
                             float nearDistance, float farDistance);
