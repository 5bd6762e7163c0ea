// Arrow cones: apex and rim points in order for each orientation, the order of host calls, segment
// counts at and below one, many segments, and the thickness rule.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "geometry/arrow_cone.h"
#include "geometry/vector_math.h"
#include "tests/support/near.h"
#include "tests/support/sandbox_canvas.h"

namespace {

// The sine and cosine of 45 degrees, about 0.7071. The rim points of an eight-segment cone fall at
// multiples of 45 degrees.
const float kHalf = std::sqrt(0.5f);
const float kPi = 3.14159265f;

// Camera set back from the origin so every cone point projects in front of it.
SandboxCanvas makeCanvas() { return SandboxCanvas({{-1000, 0, 0}, {0, 0, 0}, 90.0f}); }

// Projections come first (apex, then rim in order); then edge i (rim i to rim i+1, wrapping) and
// spoke i (rim i to apex) alternate, each between the canvas positions the projections returned.
void expectCallOrder(const SandboxCanvas& canvas, int rimPoints) {
  // Each rim point owns one edge and one spoke, so eight rim points give 16 lines and zero rim
  // points give none.
  const int lineCount = 2 * rimPoints;
  // One projection for the apex plus one for each rim point. With no rim points the apex is still
  // projected.
  std::vector<std::string> expectedOps(static_cast<std::size_t>(rimPoints + 1), "ProjectF");
  expectedOps.insert(expectedOps.end(), static_cast<std::size_t>(lineCount), "DrawLine");
  // Asserting stops the test here, before the indexing below can run past the recorded projections
  // or lines.
  ASSERT_EQ(canvas.ops(), expectedOps);
  const auto projections = canvas.projections();
  const auto lines = canvas.lines();
  const Vector2F apex = projections[0].result;
  for (int i = 0; i < rimPoints; ++i) {
    SCOPED_TRACE(testing::Message() << "rim point " << i);
    const Vector2F rim = projections[static_cast<std::size_t>(i) + 1].result;
    // The modulo wraps the last edge back to rim point 0. With a single rim point it gives that
    // same point.
    const Vector2F next = projections[static_cast<std::size_t>((i + 1) % rimPoints) + 1].result;
    // Zero tolerance: each line must reuse exactly the 2D position that its projection returned,
    // not a position computed again.
    EXPECT_TRUE(near(lines[2 * static_cast<std::size_t>(i)].from, rim, 0.0)) << "edge";
    EXPECT_TRUE(near(lines[2 * static_cast<std::size_t>(i)].to, next, 0.0)) << "edge";
    EXPECT_TRUE(near(lines[2 * static_cast<std::size_t>(i) + 1].from, rim, 0.0)) << "spoke";
    EXPECT_TRUE(near(lines[2 * static_cast<std::size_t>(i) + 1].to, apex, 0.0)) << "spoke";
  }
}

TEST(ArrowCone, ApexAndRimPointsInOrder) {
  // About 3.5355, the size of each nonzero coordinate of a rim point at a 45-degree step on a rim
  // of radius 5.
  const float r = 5.0f * kHalf;
  struct Case {
    const char* name;
    Vector location, direction;
    float startAngle;
    Vector apex;
    std::vector<Vector> rim;
  };
  const Case cases[] = {
      {"along +X",
       {0, 0, 0},
       {1, 0, 0},
       0,
       {20, 0, 0},
       {{0, 0, 5}, {0, -r, r}, {0, -5, 0}, {0, -r, -r}, {0, 0, -5}, {0, r, -r}, {0, 5, 0}, {0, r, r}}},
      {"along +X, any length of direction",
       {0, 0, 0},
       {10, 0, 0},
       0,
       {20, 0, 0},
       {{0, 0, 5}, {0, -r, r}, {0, -5, 0}, {0, -r, -r}, {0, 0, -5}, {0, r, -r}, {0, 5, 0}, {0, r, r}}},
      {"along +X, elsewhere",
       {100, 200, 300},
       {1, 0, 0},
       0,
       {120, 200, 300},
       {{100, 200, 305},
        {100, 200 - r, 300 + r},
        {100, 195, 300},
        {100, 200 - r, 300 - r},
        {100, 200, 295},
        {100, 200 + r, 300 - r},
        {100, 205, 300},
        {100, 200 + r, 300 + r}}},
      {"along +Y",
       {0, 0, 0},
       {0, 1, 0},
       0,
       {0, 20, 0},
       {{0, 0, 5}, {r, 0, r}, {5, 0, 0}, {r, 0, -r}, {0, 0, -5}, {-r, 0, -r}, {-5, 0, 0}, {-r, 0, r}}},
      {"straight up: horizontal rim",
       {0, 0, 0},
       {0, 0, 1},
       0,
       {0, 0, 20},
       {{5, 0, 0}, {r, r, 0}, {0, 5, 0}, {-r, r, 0}, {-5, 0, 0}, {-r, -r, 0}, {0, -5, 0}, {r, -r, 0}}},
      {"straight down: horizontal rim",
       {0, 0, 0},
       {0, 0, -1},
       0,
       {0, 0, -20},
       {{5, 0, 0}, {r, r, 0}, {0, 5, 0}, {-r, r, 0}, {-5, 0, 0}, {-r, -r, 0}, {0, -5, 0}, {r, -r, 0}}},
      {"along +X from an eighth turn",
       {0, 0, 0},
       {1, 0, 0},
       kPi / 4,
       {20, 0, 0},
       {{0, -r, r}, {0, -5, 0}, {0, -r, -r}, {0, 0, -5}, {0, r, -r}, {0, 5, 0}, {0, r, r}, {0, 0, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SandboxCanvas canvas = makeCanvas();
    // The arguments in order are location, direction, rim radius 5, apex distance 20, start angle,
    // thickness 1 and 8 segments. The apex is the location plus the unit direction times 20, so a
    // direction of length 10 gives the same cone.
    ArrowCone{c.location, c.direction, 5.0f, 20.0f, c.startAngle, 1.0f, 8}.draw(canvas.canvas());
    expectCallOrder(canvas, 8);
    const auto projections = canvas.projections();
    // Eight rim points plus the apex.
    ASSERT_EQ(projections.size(), 9u);
    EXPECT_TRUE(near(projections[0].point, c.apex, 1e-5)) << "apex";
    for (std::size_t i = 0; i < 8; ++i)
      EXPECT_TRUE(near(projections[i + 1].point, c.rim[i], 1e-5)) << "rim point " << i;
  }
}

TEST(ArrowCone, SegmentCountsAtAndBelowOne) {
  struct Case {
    int segments;
    int rimPoints;
  };
  // Counts of 1 and 2 give that many rim points. A count of 0 or a negative count gives none, so
  // only the apex is projected and no line is drawn.
  const Case cases[] = {{1, 1}, {0, 0}, {-3, 0}, {2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "segments " << c.segments);
    SandboxCanvas canvas = makeCanvas();
    // Every canvas handle taken while drawing must be released, even when nothing is drawn.
    const long handlesBefore = sandbox::liveHandles(sandbox::HandleKind::Canvas);
    ArrowCone{{0, 0, 0}, {1, 0, 0}, 5.0f, 20.0f, 0.0f, 1.0f, c.segments}.draw(canvas.canvas());
    EXPECT_EQ(sandbox::liveHandles(sandbox::HandleKind::Canvas), handlesBefore);
    expectCallOrder(canvas, c.rimPoints);
    EXPECT_TRUE(near(canvas.projections()[0].point, {20, 0, 0}, 0.0)) << "the apex is always projected";
  }
  // One segment: the rim edge runs from the only rim point back to itself.
  SandboxCanvas canvas = makeCanvas();
  ArrowCone{{0, 0, 0}, {1, 0, 0}, 5.0f, 20.0f, 0.0f, 1.0f, 1}.draw(canvas.canvas());
  // At start angle 0 along +X, the only rim point sits on the +Z side, 5 above the location.
  EXPECT_TRUE(near(canvas.projections()[1].point, {0, 0, 5}, 1e-6));
  // With one rim point, the edge runs from that point to itself, a line of zero length.
  EXPECT_TRUE(near(canvas.lines()[0].from, canvas.lines()[0].to, 0.0));
}

TEST(ArrowCone, ManySegmentsStayOnTheRimInOrder) {
  // These counts are well above the eight of the other tests. At 300, each step is about 1.2
  // degrees.
  for (int segments : {64, 65, 300}) {
    SCOPED_TRACE(testing::Message() << "segments " << segments);
    SandboxCanvas canvas = makeCanvas();
    const Vector location{10, 20, 30};
    // (1, 2, 2) has length 3, so d is (1/3, 2/3, 2/3). The cone itself is given the direction
    // without normalising.
    const Vector d = normalize(Vector{1, 2, 2});
    ArrowCone{location, Vector{1, 2, 2}, 5.0f, 20.0f, 0.0f, 2.0f, segments}.draw(canvas.canvas());
    expectCallOrder(canvas, segments);
    const auto projections = canvas.projections();
    // Here the apex is (10, 20, 30) + 20 d, about (16.667, 33.333, 43.333).
    EXPECT_TRUE(near(projections[0].point, location + d * 20.0f, 1e-4)) << "apex";
    // Rim points on the circle of radius 5 across the direction, turning by equal steps.
    const float step = 6.283185f / static_cast<float>(segments);
    for (int i = 1; i <= segments; ++i) {
      const Vector offset = projections[static_cast<std::size_t>(i)].point - location;
      // For the first rim point, the previous point is the last one, so the step that closes the
      // ring is checked too.
      const Vector previous = projections[static_cast<std::size_t>(i == 1 ? segments : i - 1)].point - location;
      ASSERT_NEAR(vectorLength(offset), 5.0f, 1e-4) << "rim point " << i - 1;
      ASSERT_NEAR(dot(offset, d), 0.0f, 1e-4) << "rim point " << i - 1;
      // Turning from the previous point about +d: cross(previous, offset) points along d.
      ASSERT_NEAR(dot(cross(previous, offset), d), 25.0f * std::sin(step), 1e-3) << "rim point " << i - 1;
    }
    // The first rim point lies on the up side of the base.
    EXPECT_GT(projections[1].point.Z, location.Z);
  }
}

// A thickness of exactly 1 records no width, meaning the line call without a width is used. Any
// other thickness, above or below 1, is passed on as the width.
TEST(ArrowCone, ExactlyOneSelectsTheLineCallWithoutWidth) {
  struct Case {
    float thickness;
    std::optional<float> width;
  };
  const Case cases[] = {{1.0f, std::nullopt}, {2.0f, 2.0f}, {0.5f, 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "thickness " << c.thickness);
    SandboxCanvas canvas = makeCanvas();
    ArrowCone{{0, 0, 0}, {1, 0, 0}, 5.0f, 20.0f, 0.0f, c.thickness, 8}.draw(canvas.canvas());
    const auto lines = canvas.lines();
    // Eight edges and eight spokes.
    ASSERT_EQ(lines.size(), 16u);
    for (const auto& line : lines) EXPECT_EQ(line.width, c.width);
  }
}

}  // namespace
