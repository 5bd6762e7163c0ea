// The view frustum: corners, inward planes, containment at its boundaries, and frames with no view.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "geometry/plane.h"
#include "geometry/quaternion.h"
#include "geometry/view_frustum.h"
#include "tests/support/near.h"
#include "tests/support/sandbox_canvas.h"

namespace {

// A quiet NaN, used as a field of view and as a point coordinate.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Camera at the origin looking along +X, 90 degrees on a 1920 x 1080 canvas, near 50, far 20000.
ViewFrustum standardFrustum(SandboxCanvas& canvas, Rotator rotation = {}) {
  // The arguments in order are the canvas, the camera rotation as a quaternion, the camera
  // location, the field of view in degrees, the near distance and the far distance.
  return buildViewFrustum(canvas.canvas(), quatFromRotator(rotation), {0, 0, 0}, 90.0f, 50.0f, 20000.0f);
}

// Corners 0–3 lie on the far plane and 4–7 on the near plane, each in the order top-left,
// top-right, bottom-right, bottom-left, with +Y to the right. A 90-degree view reaches as far
// sideways as forward, and 9/16 of that vertically: 11250 at the far plane and 28.125 at the near
// one.
TEST(ViewFrustum, CornersOfTheStandardView) {
  SandboxCanvas canvas;
  const ViewFrustum f = standardFrustum(canvas);
  const float h = 20000.0f * 9.0f / 16.0f;
  const Vector expected[8] = {{20000, -20000, h}, {20000, 20000, h}, {20000, 20000, -h}, {20000, -20000, -h},
                              {50, -50, 28.125f}, {50, 50, 28.125f}, {50, 50, -28.125f}, {50, -50, -28.125f}};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(testing::Message() << "corner " << i);
    // The far corners sit near 20000, where the float step is about 0.002, so they get a looser
    // tolerance.
    EXPECT_TRUE(near(f.corners[i], expected[i], i < 4 ? 0.01 : 1e-4));
  }
  EXPECT_TRUE(f.describesView);
}

// Each normal points into the volume, so an inside point gives a positive dot with the normal plus
// the offset. The top plane rises 9 for each 16 forward, which gives the normal (9, 0, −16) /
// √337.
TEST(ViewFrustum, PlanesPointInwardInTheirFixedOrder) {
  SandboxCanvas canvas;
  const ViewFrustum f = standardFrustum(canvas);
  const float r337 = std::sqrt(337.0f), r2 = std::sqrt(2.0f);
  struct Case {
    int index;
    const char* name;
    Vector normal;
    float offset;
  };
  const Case cases[] = {
      {ViewFrustum::kTop, "top", {9 / r337, 0, -16 / r337}, 0},
      {ViewFrustum::kBottom, "bottom", {9 / r337, 0, 16 / r337}, 0},
      {ViewFrustum::kLeft, "left", {1 / r2, 1 / r2, 0}, 0},
      {ViewFrustum::kRight, "right", {1 / r2, -1 / r2, 0}, 0},
      {ViewFrustum::kNear, "near", {1, 0, 0}, -50},
      {ViewFrustum::kFar, "far", {-1, 0, 0}, 20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each index constant must equal its position in this list, which pins the plane order.
    EXPECT_EQ(c.index, &c - cases);
    EXPECT_TRUE(near(f.planes[c.index].normal, c.normal, 1e-6));
    EXPECT_NEAR(f.planes[c.index].offset, c.offset, 0.01);
  }
}

TEST(ViewFrustum, PlaneFromPointsFollowsTheWindingOfItsPoints) {
  const Plane p = planeFromPoints({0, 0, 5}, {1, 0, 5}, {1, 1, 5});
  // cross(a - b, c - b) = cross((-1, 0, 0), (0, 1, 0)) = (0, 0, -1); the plane z = 5.
  EXPECT_TRUE(near(p.normal, {0, 0, -1}, 0.0));
  // The offset is minus the dot of the normal with a point on the plane: −(−5) = 5.
  EXPECT_EQ(p.offset, 5.0f);
  // Reversing the winding flips both the normal and the offset.
  const Plane flipped = planeFromPoints({1, 1, 5}, {1, 0, 5}, {0, 0, 5});
  EXPECT_TRUE(near(flipped.normal, {0, 0, 1}, 0.0));
  EXPECT_EQ(flipped.offset, -5.0f);
}

TEST(ViewFrustum, ContainsAtItsBoundaries) {
  SandboxCanvas canvas;
  const ViewFrustum f = standardFrustum(canvas);
  SandboxCanvas turnedCanvas;
  // A quarter turn of yaw points the camera along +Y.
  const ViewFrustum turned = standardFrustum(turnedCanvas, {0, 16384, 0});
  struct Case {
    const char* name;
    const ViewFrustum* frustum;
    Vector point;
    float margin;
    bool inside;
  };
  // The margin is added to each plane's value. At x = 49.5, the near plane gives 49.5 − 50 + 1 =
  // 0.5 > 0, and at (1000, 1001, 0) the right plane gives −1/√2 + 1 ≈ 0.29. The top plane reaches
  // 562.5 at x = 1000, below the point at 600.
  const Case cases[] = {
      {"well inside", &f, {1000, 0, 0}, 0, true},
      {"exactly on the near plane", &f, {50, 0, 0}, 0, false},
      {"half a unit before near, margin 1", &f, {49.5f, 0, 0}, 1, true},
      {"one unit before near, margin 1: v is exactly 0", &f, {49, 0, 0}, 1, false},
      {"behind the camera", &f, {-100, 0, 0}, 0, false},
      {"just outside the right plane", &f, {1000, 1001, 0}, 0, false},
      {"just outside the right plane, margin 1", &f, {1000, 1001, 0}, 1, true},
      {"just inside the far plane", &f, {19999.5f, 0, 0}, 0, true},
      {"exactly on the far plane", &f, {20000, 0, 0}, 0, false},
      {"above the top plane", &f, {1000, 0, 600}, 0, false},
      {"below the bottom plane", &f, {1000, 0, -600}, 0, false},
      {"left of the left plane", &f, {1000, -1100, 0}, 0, false},
      {"quarter turn of yaw looks along +Y", &turned, {0, 1000, 0}, 0, true},
      {"quarter turn of yaw: +X is out of view", &turned, {1000, 0, 0}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Containment is strict, so a value of exactly 0 on a plane counts as outside.
    EXPECT_EQ(c.frustum->contains(c.point, c.margin), c.inside);
  }
}

TEST(ViewFrustum, ContainsRejectsOnlyOnADefiniteValue) {
  SandboxCanvas canvas;
  const ViewFrustum f = standardFrustum(canvas);
  // NaN compares false with 0 on every plane, so nothing rejects it; the line clip guards against
  // non-finite points itself.
  EXPECT_TRUE(f.contains({kNaN, 0, 0}, 0));
  // Negative infinity along X gives −∞ on the near plane, a definite value, so the point is
  // rejected.
  EXPECT_FALSE(f.contains({-std::numeric_limits<float>::infinity(), 0, 0}, 0));
}

// Building the frustum makes exactly one canvas call, which reads the size, and releases every
// canvas handle it takes.
TEST(ViewFrustum, BuildReadsTheCanvasSizeOnceAndReleasesItsHandle) {
  SandboxCanvas canvas;
  const long handlesBefore = sandbox::liveHandles(sandbox::HandleKind::Canvas);
  standardFrustum(canvas);
  EXPECT_EQ(canvas.ops(), std::vector<std::string>{"GetSize"});
  EXPECT_EQ(sandbox::liveHandles(sandbox::HandleKind::Canvas), handlesBefore);
}

// A view needs positive width and height, a field of view strictly between 0 and 180 degrees, and
// a near distance other than 0. A NaN field of view fails the range check.
TEST(ViewFrustum, DescribesNoViewWithoutCanvasAreaOrWithAFieldOfViewOutsideZeroTo180) {
  struct Case {
    const char* name;
    Vector2 size;
    float fov;
    float nearDistance;
    bool describesView;
  };
  const Case cases[] = {
      {"standard", {1920, 1080}, 90, 50, true},
      {"narrow", {1920, 1080}, 0.01f, 50, true},
      {"wide", {1920, 1080}, 179.9f, 50, true},
      {"zero width", {0, 1080}, 90, 50, false},
      {"zero height", {1920, 0}, 90, 50, false},
      {"zero by zero", {0, 0}, 90, 50, false},
      {"negative width", {-1920, 1080}, 90, 50, false},
      {"fov 0", {1920, 1080}, 0, 50, false},
      {"fov 180", {1920, 1080}, 180, 50, false},
      {"fov above 180", {1920, 1080}, 200, 50, false},
      {"fov negative", {1920, 1080}, -90, 50, false},
      {"fov NaN", {1920, 1080}, kNaN, 50, false},
      {"near distance 0: the near plane has no normal", {1920, 1080}, 90, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The default camera, with only the canvas size set for each case.
    SandboxCanvas canvas({}, c.size);
    const ViewFrustum f = buildViewFrustum(canvas.canvas(), {}, {0, 0, 0}, c.fov, c.nearDistance, 20000.0f);
    EXPECT_EQ(f.describesView, c.describesView);
  }
  // Where the numbers still mean something they are built as usual: a zero-height canvas flattens
  // the volume, its top plane lying flat.
  SandboxCanvas flat({}, {1920, 0});
  const ViewFrustum f = buildViewFrustum(flat.canvas(), {}, {0, 0, 0}, 90.0f, 50.0f, 20000.0f);
  // With zero height the vertical extent is 0, so the top plane lies flat and its normal points
  // straight down.
  EXPECT_TRUE(near(f.planes[ViewFrustum::kTop].normal, {0, 0, -1}, 0.0));
  // The first near corner keeps its half-width of 50 but has no height.
  EXPECT_TRUE(near(f.corners[4], {50, -50, 0}, 1e-4));
  EXPECT_FALSE(ViewFrustum{}.describesView) << "a frustum that was never built";
}

}  // namespace
