/*
 * Builds the camera's view volume. The rotation supplies forward, right and up axes, and the field
 * of view with the canvas aspect sizes the near and far rectangles. Their eight corners yield six
 * inward planes, and a final check records whether those planes describe a usable view.
 */
#include "geometry/view_frustum.h"

#include <cmath>

#include "geometry/rotation_matrix.h"
#include "geometry/vector_math.h"

void ViewFrustum::setPlanes(const Plane (&inward)[6], bool view) {
  for (int i = 0; i < 6; ++i) planes[i] = inward[i];
  describesView = view;
}

ViewFrustum buildViewFrustum(CanvasWrapper canvas, Quaternion rotation, Vector location, float fovDegrees,
                             float nearDistance, float farDistance) {
  ViewFrustum frustum;

  // Normalised rows give unit axes even when the quaternion is a little off unit length.
  RotationMatrix axes{{rotateVector(Vector{1.0f, 0.0f, 0.0f}, rotation),
                       rotateVector(Vector{0.0f, 1.0f, 0.0f}, rotation),
                       rotateVector(Vector{0.0f, 0.0f, 1.0f}, rotation)}};
  axes.normalizeRows();
  const Vector forward = axes.rows[0];
  const Vector right = axes.rows[1];
  const Vector up = axes.rows[2];

  const Vector2 size = canvas.GetSize();
  const float aspect = static_cast<float>(size.X) / static_cast<float>(size.Y);
  // t is the tangent of half the horizontal field: 90 degrees gives t = 1, so a far distance of
  // 10000 makes the far rectangle 20000 wide and, on a 1920 by 1080 canvas, 11250 tall.
  const float t = std::tan(fovDegrees * 0.5f * kRadiansPerDegree);

  const float farWidth = 2.0f * t * farDistance;
  const float farHeight = farWidth / aspect;
  const float nearWidth = 2.0f * t * nearDistance;
  const float nearHeight = nearWidth / aspect;

  const Vector farCentre = location + forward * farDistance;
  const Vector nearCentre = location + forward * nearDistance;
  // Half-extents: each corner sits half a width and half a height away from its rectangle's
  // centre.
  const Vector farUp = up * (farHeight * 0.5f);
  const Vector farRight = right * (farWidth * 0.5f);
  const Vector nearUp = up * (nearHeight * 0.5f);
  const Vector nearRight = right * (nearWidth * 0.5f);

  Vector* c = frustum.corners;
  c[0] = farCentre + farUp - farRight;
  c[1] = farCentre + farUp + farRight;
  c[2] = farCentre - farUp + farRight;
  c[3] = farCentre - farUp - farRight;
  c[4] = nearCentre + nearUp - nearRight;
  c[5] = nearCentre + nearUp + nearRight;
  c[6] = nearCentre - nearUp + nearRight;
  c[7] = nearCentre - nearUp - nearRight;

  // Each triple is ordered so that its normal points into the volume.
  const int triples[6][3] = {
      {0, 1, 4},  // top
      {2, 3, 6},  // bottom
      {0, 4, 3},  // left
      {5, 1, 6},  // right
      {4, 5, 7},  // near
      {1, 0, 2},  // far
  };
  Plane planes[6];
  // planeFromPoints takes cross(a - b, c - b) with the middle index as b, so swapping a triple's
  // order turns its normal outward.
  for (int i = 0; i < 6; ++i) planes[i] = planeFromPoints(c[triples[i][0]], c[triples[i][1]], c[triples[i][2]]);

  // NaN fails both comparisons, so a NaN field of view describes no view either.
  bool describesView = size.X > 0 && size.Y > 0 && fovDegrees > 0.0f && fovDegrees < 180.0f;
  // A near distance of 0, for example, collapses the four near corners into one point, making the
  // near plane's normal 0/0 and clearing the flag.
  for (const Plane& plane : planes)
    describesView = describesView && isFinite(plane.normal) && std::isfinite(plane.offset);
  frustum.setPlanes(planes, describesView);
  return frustum;
}
