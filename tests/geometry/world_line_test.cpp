// Clipped world lines: the thickness rule, the point-on-segment tests, every clip case and degenerate
// input (both also with the ends tested by the caller), and a randomised check that what is drawn lies
// inside the view and on the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "geometry/plane.h"
#include "geometry/quaternion.h"
#include "geometry/vector_math.h"
#include "geometry/view_frustum.h"
#include "geometry/world_line.h"
#include "sandbox/core/projection.h"
#include "sandbox/core/vec3.h"
#include "tests/support/near.h"
#include "tests/support/sandbox_canvas.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
constexpr float kNear = 50.0f;
constexpr float kFar = 20000.0f;

// The frame pass's frustum for the canvas's camera; the build's GetSize call is cleared away.
ViewFrustum frustumFor(SandboxCanvas& canvas) {
  const sandbox::CameraState camera = canvas.host().game().camera.value();
  const ViewFrustum f =
      buildViewFrustum(canvas.canvas(), quatFromRotator(camera.rotation), camera.location, camera.fov, kNear, kFar);
  canvas.clear();
  return f;
}

bool isFinite(Vector2F v) { return std::isfinite(v.X) && std::isfinite(v.Y); }

// Every host call carried finite values only.
void expectOnlyFiniteHostValues(const SandboxCanvas& canvas) {
  for (const auto& p : canvas.projections()) {
    EXPECT_TRUE(isFinite(p.point)) << "ProjectF got (" << p.point.X << ", " << p.point.Y << ", " << p.point.Z << ")";
    EXPECT_TRUE(isFinite(p.result));
  }
  for (const auto& line : canvas.lines()) EXPECT_TRUE(isFinite(line.from) && isFinite(line.to)) << "DrawLine";
}

// Nothing drawn, or exactly two projections and one line between their results.
void expectDrawn(const SandboxCanvas& canvas, std::optional<std::pair<Vector, Vector>> expected, double tolerance) {
  if (!expected) {
    EXPECT_TRUE(canvas.ops().empty()) << "expected nothing drawn, got " << canvas.ops().size() << " host calls";
    return;
  }
  ASSERT_EQ(canvas.ops(), (std::vector<std::string>{"ProjectF", "ProjectF", "DrawLine"}));
  const auto projections = canvas.projections();
  EXPECT_TRUE(near(projections[0].point, expected->first, tolerance)) << "start";
  EXPECT_TRUE(near(projections[1].point, expected->second, tolerance)) << "end";
  const auto line = canvas.lines()[0];
  EXPECT_TRUE(near(line.from, projections[0].result, 0.0));
  EXPECT_TRUE(near(line.to, projections[1].result, 0.0));
}

TEST(WorldLine, ExactlyOneSelectsTheLineCallWithoutWidth) {
  struct Case {
    float thickness;
    std::optional<float> width;
  };
  const Case cases[] = {{1.0f, std::nullopt}, {1.5f, 1.5f}, {2.0f, 2.0f},
                        {3.0f, 3.0f},         {0.0f, 0.0f}, {std::nextafter(1.0f, 2.0f), std::nextafter(1.0f, 2.0f)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "thickness " << c.thickness);
    SandboxCanvas canvas;
    const ViewFrustum f = frustumFor(canvas);
    const long handlesBefore = sandbox::liveHandles(sandbox::HandleKind::Canvas);
    WorldLine{{1000, 0, 0}, {2000, 10, 20}, c.thickness}.draw(canvas.canvas(), f);
    EXPECT_EQ(sandbox::liveHandles(sandbox::HandleKind::Canvas), handlesBefore);
    expectDrawn(canvas, std::pair<Vector, Vector>{{1000, 0, 0}, {2000, 10, 20}}, 0.0);
    ASSERT_EQ(canvas.lines().size(), 1u);
    EXPECT_EQ(canvas.lines()[0].width, c.width);

    // Without clipping: the same two projections and the same line, even for a point behind the camera.
    canvas.clear();
    WorldLine{{-1000, 0, 0}, {2000, 10, 20}, c.thickness}.drawProjected(canvas.canvas());
    expectDrawn(canvas, std::pair<Vector, Vector>{{-1000, 0, 0}, {2000, 10, 20}}, 0.0);
    EXPECT_EQ(canvas.lines()[0].width, c.width);
  }
}

TEST(WorldLine, ParameterAndPointOnSegment) {
  const WorldLine line{{0, 0, 0}, {10, 0, 0}, 1.0f};
  struct Case {
    Vector point;
    float parameter;
    bool onSegment;
  };
  const Case cases[] = {
      {{5, 0, 0}, 0.5f, true},        {{0, 0, 0}, 0.0f, true},  // at start the direction is NaN, which rejects nothing
      {{10, 0, 0}, 1.0f, true},       {{10.001f, 0, 0}, 1.0001f, false}, {{-0.001f, 0, 0}, -0.0001f, false},
      {{5, 0.004f, 0}, 0.5f, true},   // sine 0.0008
      {{5, 0.006f, 0}, 0.5f, false},  // sine 0.0012
      {{5, 0, -0.006f}, 0.5f, false}, {{5, 3, 0}, 0.5f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "point (" << c.point.X << ", " << c.point.Y << ", " << c.point.Z << ")");
    EXPECT_NEAR(line.parameterAt(c.point), c.parameter, 1e-6);
    EXPECT_EQ(line.containsPoint(c.point), c.onSegment);
  }
}

TEST(WorldLine, PlaneCrossings) {
  const Plane nearPlane{{1, 0, 0}, -50};
  struct Case {
    const char* name;
    WorldLine line;
    bool crosses;
    Vector crossing;
  };
  const Case cases[] = {
      {"through", {{0, 0, 0}, {100, 0, 0}, 1}, true, {50, 0, 0}},
      {"reversed", {{100, 10, 0}, {0, 10, 0}, 1}, true, {50, 10, 0}},
      {"beyond the segment", {{100, 0, 0}, {200, 0, 0}, 1}, true, {50, 0, 0}},
      {"slanted", {{0, 0, 0}, {100, 100, 0}, 1}, true, {50, 50, 0}},
      {"parallel", {{0, 0, 0}, {0, 100, 7}, 1}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(nearPlane.crossesLine(c.line), c.crosses);
    if (c.crosses) {
      EXPECT_TRUE(near(nearPlane.intersectLine(c.line), c.crossing, 1e-4));
    }
  }
}

TEST(WorldLine, ClipCases) {
  using Ends = std::pair<Vector, Vector>;
  struct Case {
    const char* name;
    WorldLine line;
    std::optional<Ends> drawn;
    double tolerance = 0.01;
  };
  const Case cases[] = {
      {"both ends inside", {{1000, 0, 0}, {2000, 0, 0}, 1}, Ends{{1000, 0, 0}, {2000, 0, 0}}},
      {"only start inside: near plane", {{1000, 0, 0}, {-1000, 0, 0}, 1}, Ends{{1000, 0, 0}, {50, 0, 0}}},
      {"only end inside: near plane", {{-1000, 0, 0}, {1000, 0, 0}, 1}, Ends{{50, 0, 0}, {1000, 0, 0}}},
      {"both outside: left and right", {{1000, -5000, 0}, {1000, 5000, 0}, 1}, Ends{{1000, -1000, 0}, {1000, 1000, 0}}},
      {"both outside, reversed: ends keep their sides",
       {{1000, 5000, 0}, {1000, -5000, 0}, 1},
       Ends{{1000, 1000, 0}, {1000, -1000, 0}}},
      {"both outside: near and far", {{-100, 0, 10}, {40000, 0, 10}, 1}, Ends{{50, 0, 10}, {20000, 0, 10}}},
      {"only start inside: far plane", {{1000, 0, 100}, {40000, 0, 100}, 1}, Ends{{1000, 0, 100}, {20000, 0, 100}}},
      {"only end inside: top plane", {{1600, 0, 1000}, {1600, 0, 0}, 1}, Ends{{1600, 0, 900}, {1600, 0, 0}}},
      {"crossings beyond the segment", {{1000, -5000, 0}, {1000, -2000, 0}, 1}, std::nullopt},
      // Half a unit above the top plane (z = 562.5 at x = 1000), across the left plane only: that one
      // crossing passes the 1.0 margin, but one crossing of a line with both ends outside is no piece.
      {"both outside, crossing one plane only", {{1000, -1100, 563}, {1000, -900, 563}, 1}, std::nullopt},
      {"wholly behind the camera", {{-1000, -50, 0}, {-2000, 50, 0}, 1}, std::nullopt},
      {"passes beside the view", {{100, -5000, 0}, {5000, -5000, 3000}, 1}, std::nullopt},
      {"end exactly on the near plane counts as outside",
       {{1000, 0, 0}, {50, 0, 0}, 1},
       Ends{{1000, 0, 0}, {50, 0, 0}}},
      // Near an edge two planes qualify, their crossings 0.6 apart: the first in plane order (top) wins.
      {"only start inside, leaving by the top-left edge",
       {{1000, 0, 0}, {1000, -2000, 1125.6f}, 1},
       Ends{{1000, 0, 0}, {1000, -999.467f, 562.5f}}},
      {"only end inside, entering by the top-left edge",
       {{1000, -2000, 1125.6f}, {1000, 0, 0}, 1},
       Ends{{1000, -999.467f, 562.5f}, {1000, 0, 0}}},
      // Enters through the near plane and leaves exactly through the top-left edge: top (0), left (2)
      // and near (4) all qualify; only the first two count, both at the edge point.
      {"three candidates: only the first two in plane order",
       {{40, 0, 0}, {1960, -2000, 1125}, 1},
       Ends{{1000, -1000, 562.5f}, {1000, -1000, 562.5f}},
       0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SandboxCanvas canvas;
    const ViewFrustum f = frustumFor(canvas);
    c.line.draw(canvas.canvas(), f);
    expectDrawn(canvas, c.drawn, c.tolerance);
    // The same with both ends tested by the caller, as the lines of a chain are drawn.
    canvas.clear();
    c.line.drawTested(canvas.canvas(), f, f.contains(c.line.start, 0.0f), f.contains(c.line.end, 0.0f));
    expectDrawn(canvas, c.drawn, c.tolerance);
  }
}

TEST(WorldLine, DegenerateInputHandsTheHostOnlyFiniteValues) {
  using Ends = std::pair<Vector, Vector>;
  struct Case {
    const char* name;
    Vector2 size;
    float fov;
    WorldLine line;
    std::optional<Ends> drawn;
  };
  const WorldLine inside{{1000, 0, 0}, {2000, 0, 0}, 2};
  const Case cases[] = {
      {"zero width canvas", {0, 1080}, 90, inside, std::nullopt},
      {"zero height canvas", {1920, 0}, 90, inside, std::nullopt},
      {"zero by zero canvas", {0, 0}, 90, inside, std::nullopt},
      {"fov 0", {1920, 1080}, 0, inside, std::nullopt},
      {"fov 180", {1920, 1080}, 180, inside, std::nullopt},
      {"fov NaN", {1920, 1080}, kNaN, inside, std::nullopt},
      {"fov 179.9 still draws", {1920, 1080}, 179.9f, inside, Ends{inside.start, inside.end}},
      {"NaN start", {1920, 1080}, 90, {{kNaN, 0, 0}, {2000, 0, 0}, 2}, std::nullopt},
      {"NaN end", {1920, 1080}, 90, {{1000, 0, 0}, {2000, kNaN, 0}, 2}, std::nullopt},
      {"infinite end", {1920, 1080}, 90, {{1000, 0, 0}, {kInf, 0, 0}, 2}, std::nullopt},
      {"infinite start behind", {1920, 1080}, 90, {{-kInf, 0, 0}, {1000, 0, 0}, 2}, std::nullopt},
      {"both ends infinite", {1920, 1080}, 90, {{-kInf, 0, 0}, {kInf, 0, 0}, 2}, std::nullopt},
      // The direction's length overflows to infinity, so it normalises to zero: parallel to every plane.
      {"huge finite end", {1920, 1080}, 90, {{1000, 0, 0}, {3e38f, 0, 0}, 2}, std::nullopt},
      {"huge finite span through the view", {1920, 1080}, 90, {{-3e38f, 0, 0}, {3e38f, 0, 0}, 2}, std::nullopt},
      {"large line through the view",
       {1920, 1080},
       90,
       {{-1e6f, 0, 0}, {1e6f, 0, 0}, 2},
       Ends{{50, 0, 0}, {20000, 0, 0}}},
      // Float spacing at 1e15 swallows the near distance: the near crossing lands at the camera and fails.
      {"line beyond float precision", {1920, 1080}, 90, {{-1e15f, 0, 0}, {1e15f, 0, 0}, 2}, std::nullopt},
      {"zero length inside", {1920, 1080}, 90, {{1000, 5, 5}, {1000, 5, 5}, 2}, Ends{{1000, 5, 5}, {1000, 5, 5}}},
      {"zero length outside", {1920, 1080}, 90, {{-1000, 0, 0}, {-1000, 0, 0}, 2}, std::nullopt},
      {"zero length on the near plane", {1920, 1080}, 90, {{50, 0, 0}, {50, 0, 0}, 2}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SandboxCanvas canvas({{0, 0, 0}, {0, 0, 0}, c.fov}, c.size);
    const ViewFrustum f = frustumFor(canvas);
    c.line.draw(canvas.canvas(), f);
    expectOnlyFiniteHostValues(canvas);
    expectDrawn(canvas, c.drawn, 1e-3);
    // The same with both ends tested by the caller: a frustum's test passes a NaN point and every
    // point of a view that is not one, so drawTested has its own checks.
    canvas.clear();
    c.line.drawTested(canvas.canvas(), f, f.contains(c.line.start, 0.0f), f.contains(c.line.end, 0.0f));
    expectOnlyFiniteHostValues(canvas);
    expectDrawn(canvas, c.drawn, 1e-3);
  }
}

TEST(WorldLine, ACrossingThatComesOutNonFiniteIsNoCandidate) {
  // A hand-filled frustum: five planes of the slab 0 < x < 100 and a top plane whose normal is so
  // small that its length underflows; the line along +Y is then "crossing" it in one test and
  // parallel to it in the other, and its crossing point is not finite.
  Plane planes[6];
  planes[ViewFrustum::kTop] = Plane{{1e-30f, 0, 0}, 0};
  for (int i = 1; i < 6; ++i) planes[i] = (i % 2) ? Plane{{1, 0, 0}, 0} : Plane{{-1, 0, 0}, 100};
  ViewFrustum f;
  f.setPlanes(planes, true);
  const WorldLine line{{-10, 0, 0}, {-10, 1000, 0}, 1};
  ASSERT_TRUE(f.planes[ViewFrustum::kTop].crossesLine(line));
  ASSERT_FALSE(isFinite(f.planes[ViewFrustum::kTop].intersectLine(line)));

  SandboxCanvas canvas;
  line.draw(canvas.canvas(), f);
  EXPECT_TRUE(canvas.ops().empty());
}

// Signed distances (world units, positive inside) of p from the six planes of the camera's view,
// worked out in double precision from the sandbox's own camera frame.
std::vector<double> planeDistances(const sandbox::CameraState& camera, Vector2 size, Vector p) {
  const sandbox::CameraFrame frame = sandbox::cameraFrame(camera.rotation);
  const sandbox::Vec3 d = sandbox::toVec3(p) - sandbox::toVec3(camera.location);
  const double depth = sandbox::dot(d, frame.forward), x = sandbox::dot(d, frame.right), y = sandbox::dot(d, frame.up);
  const double tanH = std::tan(camera.fov * 3.14159265358979323846 / 360.0);
  const double tanV = tanH * size.Y / size.X;
  const double h = std::sqrt(1 + tanH * tanH), v = std::sqrt(1 + tanV * tanV);
  return {(depth * tanV - y) / v, (depth * tanV + y) / v, (depth * tanH + x) / h,
          (depth * tanH - x) / h, depth - kNear,          kFar - depth};
}

double distanceToSegment(Vector p, Vector a, Vector b) {
  const double ab[3] = {double(b.X) - a.X, double(b.Y) - a.Y, double(b.Z) - a.Z};
  const double ap[3] = {double(p.X) - a.X, double(p.Y) - a.Y, double(p.Z) - a.Z};
  const double length2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
  const double t = std::clamp((ap[0] * ab[0] + ap[1] * ab[1] + ap[2] * ab[2]) / length2, 0.0, 1.0);
  const double e[3] = {ap[0] - t * ab[0], ap[1] - t * ab[1], ap[2] - t * ab[2]};
  return std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
}

TEST(WorldLine, RandomLinesAreDrawnOnlyInsideTheViewAndAlongTheLine) {
  std::mt19937 random(314159);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_real_distribution<float> fov(10.0f, 170.0f);
  std::uniform_int_distribution<int> angle(-32768, 32767);
  std::uniform_int_distribution<int> width(320, 3840), height(240, 2160), kind(0, 2);

  SandboxCanvas canvas;
  int bothInside = 0, oneInside = 0, bothOutsideDrawn = 0, notDrawn = 0;
  double worstOffLine = 0.0, worstExcess = -1.0;
  for (int n = 0; n < 2000; ++n) {
    const sandbox::CameraState camera{{5000 * unit(random), 5000 * unit(random), 5000 * unit(random)},
                                      {angle(random), angle(random), angle(random)},
                                      fov(random)};
    const Vector2 size{width(random), height(random)};
    canvas.host().game().camera = camera;
    canvas.host().game().canvasSize = size;
    const ViewFrustum f = frustumFor(canvas);
    const Quaternion q = quatFromRotator(camera.rotation);
    // Ends near the camera, far around it, or somewhere in its view.
    auto randomEnd = [&] {
      switch (kind(random)) {
        case 0:
          return camera.location + Vector{3000 * unit(random), 3000 * unit(random), 3000 * unit(random)};
        case 1:
          return camera.location + Vector{30000 * unit(random), 30000 * unit(random), 30000 * unit(random)};
        default: {
          const float depth = 10000 + 12000 * unit(random);
          const float spread = depth * std::tan(camera.fov * 0.5f * 0.0174532925f);
          return camera.location + rotateVector({depth, spread * unit(random), spread * unit(random)}, q);
        }
      }
    };
    const WorldLine line{randomEnd(), randomEnd(), n % 2 ? 1.0f : 2.0f};
    SCOPED_TRACE(testing::Message() << "case " << n);

    line.draw(canvas.canvas(), f);
    const auto projections = canvas.projections();
    const auto lines = canvas.lines();
    canvas.clear();
    const bool startInside = f.contains(line.start, 0.0f), endInside = f.contains(line.end, 0.0f);
    if (lines.empty()) {
      ASSERT_TRUE(projections.empty());
      ASSERT_FALSE(startInside || endInside) << "a line with an end in view was not drawn";
      ++notDrawn;
      continue;
    }
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(projections.size(), 2u);
    EXPECT_EQ(lines[0].width.has_value(), line.thickness != 1.0f);
    if (startInside && endInside) {
      ++bothInside;
      EXPECT_TRUE(near(projections[0].point, line.start, 0.0));
      EXPECT_TRUE(near(projections[1].point, line.end, 0.0));
    } else {
      ++(startInside || endInside ? oneInside : bothOutsideDrawn);
      if (startInside) {
        EXPECT_TRUE(near(projections[0].point, line.start, 0.0));
      }
      if (endInside) {
        EXPECT_TRUE(near(projections[1].point, line.end, 0.0));
      }
    }
    for (const auto& p : projections) {
      ASSERT_TRUE(isFinite(p.point));
      EXPECT_TRUE(f.contains(p.point, 1.0f));
      // The float frustum's wide-angle side planes sit up to a few units off the exact ones far
      // from their far corners, so the exact check allows slack in proportion to the distance.
      const double reach = std::max(1.0, double(vectorLength(p.point - camera.location)));
      for (double distance : planeDistances(camera, size, p.point))
        worstExcess = std::max(worstExcess, (-distance - 1.0) / reach);
      worstOffLine = std::max(worstOffLine, distanceToSegment(p.point, line.start, line.end));
    }
  }
  EXPECT_LT(worstExcess, 2e-4);
  EXPECT_LT(worstOffLine, 0.05);
  // Every kind of outcome was met often enough to mean something.
  EXPECT_GT(bothInside, 100);
  EXPECT_GT(oneInside, 100);
  EXPECT_GT(bothOutsideDrawn, 100);
  EXPECT_GT(notDrawn, 100);
  std::printf(
      "both inside %d, one inside %d, both outside drawn %d, not drawn %d; beyond one unit outside per unit of "
      "distance %.3g, off line %.3g\n",
      bothInside, oneInside, bothOutsideDrawn, notDrawn, worstExcess, worstOffLine);
}

}  // namespace
