#include "geometry/view_frustum.h"

#include <cmath>
#include <limits>

#include "geometry/rotation_matrix.h"
#include "geometry/vector_math.h"

namespace {

bool isFinite(Vector v) { return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z); }

#if defined(__SSE__) || defined(_M_X64)
// One component of four points, a lane each.
struct Lanes {
  __m128 x, y, z;
};

Lanes lanesOf(const Vector (&p)[4]) {
  return Lanes{_mm_setr_ps(p[0].X, p[1].X, p[2].X, p[3].X), _mm_setr_ps(p[0].Y, p[1].Y, p[2].Y, p[3].Y),
               _mm_setr_ps(p[0].Z, p[1].Z, p[2].Z, p[3].Z)};
}

// (X*X + Y*Y) + Z*Z, then its square root: vectorLength a lane each.
__m128 lengthOf(const Lanes& v) {
  return _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(v.x, v.x), _mm_mul_ps(v.y, v.y)), _mm_mul_ps(v.z, v.z)));
}

// planeFromPoints for four triples at once, then each normal normalised again for the unit normal.
// Every lane does the scalar operations in their order, so the planes are the same to the bit.
void planesFromTriples(const Vector (&a)[4], const Vector (&b)[4], const Vector (&c)[4], Plane* out, int count) {
  const Lanes la = lanesOf(a), lb = lanesOf(b), lc = lanesOf(c);
  const Lanes u{_mm_sub_ps(la.x, lb.x), _mm_sub_ps(la.y, lb.y), _mm_sub_ps(la.z, lb.z)};
  const Lanes v{_mm_sub_ps(lc.x, lb.x), _mm_sub_ps(lc.y, lb.y), _mm_sub_ps(lc.z, lb.z)};
  const Lanes n{_mm_sub_ps(_mm_mul_ps(u.y, v.z), _mm_mul_ps(u.z, v.y)),
                _mm_sub_ps(_mm_mul_ps(u.z, v.x), _mm_mul_ps(u.x, v.z)),
                _mm_sub_ps(_mm_mul_ps(u.x, v.y), _mm_mul_ps(u.y, v.x))};
  const __m128 length = lengthOf(n);
  const Lanes normal{_mm_div_ps(n.x, length), _mm_div_ps(n.y, length), _mm_div_ps(n.z, length)};
  const __m128 along =
      _mm_add_ps(_mm_add_ps(_mm_mul_ps(normal.x, lb.x), _mm_mul_ps(normal.y, lb.y)), _mm_mul_ps(normal.z, lb.z));
  const __m128 offset = _mm_xor_ps(along, _mm_set1_ps(-0.0f));
  const __m128 unitLength = lengthOf(normal);
  const Lanes unit{_mm_div_ps(normal.x, unitLength), _mm_div_ps(normal.y, unitLength),
                   _mm_div_ps(normal.z, unitLength)};

  alignas(16) float nx[4], ny[4], nz[4], off[4], ux[4], uy[4], uz[4];
  _mm_store_ps(nx, normal.x);
  _mm_store_ps(ny, normal.y);
  _mm_store_ps(nz, normal.z);
  _mm_store_ps(off, offset);
  _mm_store_ps(ux, unit.x);
  _mm_store_ps(uy, unit.y);
  _mm_store_ps(uz, unit.z);
  for (int i = 0; i < count; ++i) out[i] = Plane{Vector{nx[i], ny[i], nz[i]}, off[i], Vector{ux[i], uy[i], uz[i]}};
}
#endif

// The six planes from corner triples (a, b, c), each as planeFromPoints(a, b, c) makes it.
void planesFromCorners(const Vector* corners, const int (&triples)[6][3], Plane (&planes)[6]) {
#if defined(__SSE__) || defined(_M_X64)
  for (int first = 0; first < 6; first += 4) {
    Vector a[4], b[4], c[4];
    const int count = first + 4 <= 6 ? 4 : 6 - first;
    for (int lane = 0; lane < 4; ++lane) {
      // Spare lanes repeat the last plane; their results are not used.
      const int* t = triples[first + (lane < count ? lane : count - 1)];
      a[lane] = corners[t[0]];
      b[lane] = corners[t[1]];
      c[lane] = corners[t[2]];
    }
    planesFromTriples(a, b, c, planes + first, count);
  }
#else
  for (int i = 0; i < 6; ++i)
    planes[i] = planeFromPoints(corners[triples[i][0]], corners[triples[i][1]], corners[triples[i][2]]);
#endif
}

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
  const int triples[6][3] = {
      {0, 1, 4},  // top
      {2, 3, 6},  // bottom
      {0, 4, 3},  // left
      {5, 1, 6},  // right
      {4, 5, 7},  // near
      {1, 0, 2},  // far
  };
  Plane planes[6];
  planesFromCorners(c, triples, planes);

  // NaN fails both comparisons, so a NaN field of view describes no view either.
  bool describesView = size.X > 0 && size.Y > 0 && fovDegrees > 0.0f && fovDegrees < 180.0f;
  for (const Plane& plane : planes)
    describesView = describesView && isFinite(plane.normal) && std::isfinite(plane.offset);
  frustum.setPlanes(planes, describesView);
  return frustum;
}
