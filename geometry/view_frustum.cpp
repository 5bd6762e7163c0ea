#include "view_frustum.h"

#include <cmath>
#include <limits>

#include "rotation_matrix.h"
#include "vector_math.h"

namespace {

bool isFinite(Vector v) { return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z); }

}  // namespace

void ViewFrustum::setPlanes(const Plane (&inward)[6], bool view) {
  for (int i = 0; i < 6; ++i) planes[i] = inward[i];
  describesView = view;
  fillLanes();
}

void ViewFrustum::fillLanes() {
  for (int i = 0; i < kLanes; ++i) {
    if (i < 6) {
      unitX_[i] = planes[i].unitNormal.X;
      unitY_[i] = planes[i].unitNormal.Y;
      unitZ_[i] = planes[i].unitNormal.Z;
      offset_[i] = planes[i].offset;
    } else {
      unitX_[i] = unitY_[i] = unitZ_[i] = 0.0f;
      offset_[i] = std::numeric_limits<float>::infinity();
    }
  }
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
  const float t = std::tan(fovDegrees * 0.5f * 0.017453292f);

  const float farWidth = 2.0f * t * farDistance;
  const float farHeight = farWidth / aspect;
  const float nearWidth = 2.0f * t * nearDistance;
  const float nearHeight = nearWidth / aspect;

  const Vector farCentre = location + forward * farDistance;
  const Vector nearCentre = location + forward * nearDistance;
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
  const Plane planes[6] = {
      planeFromPoints(c[0], c[1], c[4]),  // top
      planeFromPoints(c[2], c[3], c[6]),  // bottom
      planeFromPoints(c[0], c[4], c[3]),  // left
      planeFromPoints(c[5], c[1], c[6]),  // right
      planeFromPoints(c[4], c[5], c[7]),  // near
      planeFromPoints(c[1], c[0], c[2]),  // far
  };

  // NaN fails both comparisons, so a NaN field of view describes no view either.
  bool describesView = size.X > 0 && size.Y > 0 && fovDegrees > 0.0f && fovDegrees < 180.0f;
  for (const Plane& plane : planes)
    describesView = describesView && isFinite(plane.normal) && std::isfinite(plane.offset);
  frustum.setPlanes(planes, describesView);
  return frustum;
}
