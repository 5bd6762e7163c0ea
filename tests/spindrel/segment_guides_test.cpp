// The segment ring and the segment line: geometry, chord counts, colours and alphas from input.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/overlay_fixture.h"

namespace {

using Kind = DrawnElement::Kind;

class SegmentGuidesTest : public OverlayTest {
 protected:
  // The shape these tests draw, set rather than taken from the registered defaults: the defaults are
  // the registration table's to check.
  void SetUp() override {
    OverlayTest::SetUp();
    set("qdr_segmentenabled", "1");
    set("qdr_segmentlineenabled", "1");
    set("qdr_segmentnum", "4");
    set("qdr_segmentsize", "25");
    set("qdr_segmentdistance", "40");
    set("qdr_segmentoffset", "55");
  }

  // Point at `degrees` on the ring of the scene (car at identity rotation).
  static Vector ringPoint(float radius, int degrees, float offset = 55.0f) {
    const double theta = degrees * 3.141592653589793 / 180.0;
    return Vector{1000 + offset, static_cast<float>(radius * std::cos(theta)),
                  static_cast<float>(radius * std::sin(theta))};
  }
};

class SegmentRingTest : public SegmentGuidesTest {
 protected:
  void SetUp() override {
    SegmentGuidesTest::SetUp();
    set("qdr_segmentlineenabled", "0");
  }
};

TEST_F(SegmentRingTest, FourPointsGiveThreeChordsPerColourAroundEachCentre) {
  const auto drawn = drawFrame();
  ASSERT_EQ(drawn.size(), 16u);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(drawn[4 * k].kind, Kind::Color);
    // Spans -37 to 38 degrees about 90k in steps of 25.
    for (int chord = 0; chord < 3; ++chord) {
      const DrawnElement& line = drawn[4 * k + 1 + chord];
      ASSERT_EQ(line.kind, Kind::Line);
      EXPECT_TRUE(near(line.start, ringPoint(40, 90 * k - 37 + 25 * chord), 1e-3f));
      EXPECT_TRUE(near(line.end, ringPoint(40, 90 * k - 37 + 25 * (chord + 1)), 1e-3f));
      EXPECT_EQ(line.width, 2.0f);
    }
  }
}

TEST_F(SegmentRingTest, ChordCountsAndStartAnglesForOtherPointCounts) {
  struct Case {
    int n, size;
    int chords;         // per colour
    int firstStart[4];  // start angle of arc k, degrees
  };
  const Case cases[] = {
      {0, 25, 0, {}},
      {1, 25, 0, {}},
      {2, 25, 1, {-12, 168, 348, 528}},
      {5, 25, 4, {-50, 22, 94, 166}},
      {10, 90, 9, {-405, -369, -333, -297}},
  };
  int frame = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "n=" << c.n << " s=" << c.size);
    set("qdr_segmentnum", std::to_string(c.n));
    set("qdr_segmentsize", std::to_string(c.size));
    const auto drawn = drawFrame(frame++);
    EXPECT_EQ(only(drawn, Kind::Color).size(), 4u);
    ASSERT_EQ(only(drawn, Kind::Line).size(), static_cast<std::size_t>(4 * c.chords));
    for (int k = 0; k < 4 && c.chords > 0; ++k) {
      const DrawnElement& first = drawn[k * (c.chords + 1) + 1];
      EXPECT_TRUE(near(first.start, ringPoint(40, c.firstStart[k]), 1e-3f));
      EXPECT_TRUE(near(first.end, ringPoint(40, c.firstStart[k] + c.size), 1e-3f));
    }
  }
}

// The car's local axes for a host rotator, worked out in double precision from the host's
// convention: roll about X first (positive takes +Y towards -Z), then pitch about Y (positive lifts
// +X towards +Z), then yaw about Z; 65536 units make a full turn.
struct CarAxes {
  Vector forward, left, up;  // images of +X, +Y, +Z
};

CarAxes carAxes(Rotator r) {
  const double unit = 2 * 3.141592653589793 / 65536;
  const double pitch = r.Pitch * unit, yaw = r.Yaw * unit, roll = r.Roll * unit;
  // Columns of Rz(yaw) * Ry(-pitch) * Rx(-roll).
  const double cp = std::cos(pitch), sp = std::sin(pitch), cy = std::cos(yaw), sy = std::sin(yaw), cr = std::cos(roll),
               sr = std::sin(roll);
  auto vector = [](double x, double y, double z) {
    return Vector{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  };
  return CarAxes{vector(cp * cy, cp * sy, sp), vector(sr * sp * cy - cr * sy, sr * sp * sy + cr * cy, -sr * cp),
                 vector(-cr * sp * cy - sr * sy, -cr * sp * sy + sr * cy, cr * cp)};
}

TEST_F(SegmentRingTest, AtTheCornersOfItsRangeEveryChordRunsAlongTheRingFromWhereTheLastEnded) {
  // The widest spans reach the ring's lowest and highest angles: 10 points of 90 degrees start
  // 405 degrees before 0, 2 points of 90 degrees end at 585.
  struct Case {
    int n, size;
    int firstStart[4];  // start angle of arc k, degrees
  };
  const Case cases[] = {
      {2, 1, {0, 180, 360, 540}},
      {2, 90, {-45, 135, 315, 495}},
      {10, 1, {-4, 32, 68, 104}},
      {10, 90, {-405, -369, -333, -297}},
  };
  const Rotator rotations[] = {{0, 0, 0}, {5000, -12000, 9000}, {-16000, 30000, -25000}};
  const float radius = 100, offset = 100;
  set("qdr_segmentdistance", "100");
  set("qdr_segmentoffset", "100");
  int frame = 0;
  for (const Rotator rotation : rotations) {
    car().rotation = rotation;
    const CarAxes axes = carAxes(rotation);
    const Vector centre = car().location + axes.forward * offset;
    auto ringPointAt = [&](int degrees) {
      const double theta = degrees * 3.141592653589793 / 180.0;
      return centre + axes.left * static_cast<float>(radius * std::cos(theta)) +
             axes.up * static_cast<float>(radius * std::sin(theta));
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "rotator (" << rotation.Pitch << ", " << rotation.Yaw << ", " << rotation.Roll
                                      << "), n=" << c.n << " s=" << c.size);
      set("qdr_segmentnum", std::to_string(c.n));
      set("qdr_segmentsize", std::to_string(c.size));
      const auto drawn = drawFrame(frame++);
      ASSERT_EQ(drawn.size(), static_cast<std::size_t>(4 * c.n));  // per arc: its colour, then n - 1 chords
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(drawn[k * c.n].kind, Kind::Color);
        for (int chord = 0; chord < c.n - 1; ++chord) {
          SCOPED_TRACE(testing::Message() << "arc " << k << ", chord " << chord);
          const DrawnElement& line = drawn[k * c.n + 1 + chord];
          ASSERT_EQ(line.kind, Kind::Line);
          const int from = c.firstStart[k] + chord * c.size;
          EXPECT_TRUE(near(line.start, ringPointAt(from), 5e-3));
          EXPECT_TRUE(near(line.end, ringPointAt(from + c.size), 5e-3));
          EXPECT_EQ(line.width, 2.0f);
          if (chord == 0) continue;
          const Vector previousEnd = drawn[k * c.n + chord].end;
          EXPECT_TRUE(line.start.X == previousEnd.X && line.start.Y == previousEnd.Y && line.start.Z == previousEnd.Z)
              << "does not start where the last chord ended";
        }
      }
    }
  }
}

TEST_F(SegmentRingTest, ARingAcrossTheViewsEdgeDrawsOnlyInsideIt) {
  // Ten points of 20 degrees, radius 100: arc k runs from 36k - 90 to 36k + 90 degrees. The centre
  // sits 55 units inside the right edge of the view (y = x at the ring's x of 1055), so the points
  // within about 56.6 degrees of local +Y lie outside it: arc 0 starts inside and goes out and back,
  // arcs 1 to 3 start outside and come in. No ring point lies within a unit of the edge.
  set("qdr_segmentnum", "10");
  set("qdr_segmentsize", "20");
  set("qdr_segmentdistance", "100");
  car().location = Vector{1000, 1000, 0};
  const float centreX = 1055, centreY = 1000;
  // Signed distance from the right edge of the fixture's view (camera at the origin looking along
  // +X, 90 degrees wide), positive inside.
  auto insideRight = [](Vector p) { return (static_cast<double>(p.X) - p.Y) / std::sqrt(2.0); };
  auto ringAt = [&](int degrees) {
    const double theta = degrees * 3.141592653589793 / 180.0;
    return Vector{centreX, static_cast<float>(centreY + 100 * std::cos(theta)),
                  static_cast<float>(100 * std::sin(theta))};
  };

  const auto drawn = drawFrame();
  std::size_t at = 0;
  int whole = 0, clipped = 0, left = 0;
  for (int k = 0; k < 4; ++k) {
    ASSERT_LT(at, drawn.size());
    ASSERT_EQ(drawn[at++].kind, Kind::Color) << "arc " << k;
    for (int chord = 0; chord < 9; ++chord) {
      SCOPED_TRACE(testing::Message() << "arc " << k << ", chord " << chord);
      const Vector from = ringAt(36 * k - 90 + 20 * chord), to = ringAt(36 * k - 90 + 20 * (chord + 1));
      const bool fromInside = insideRight(from) > 0, toInside = insideRight(to) > 0;
      if (!fromInside && !toInside) {
        ++left;  // wholly beyond the edge: not drawn
        continue;
      }
      ASSERT_LT(at, drawn.size());
      const DrawnElement& line = drawn[at++];
      ASSERT_EQ(line.kind, Kind::Line);
      // Every drawn end lies in the view, on the edge at most.
      EXPECT_GT(insideRight(line.start), -0.01);
      EXPECT_GT(insideRight(line.end), -0.01);
      if (fromInside && toInside) {
        ++whole;
        EXPECT_TRUE(near(line.start, from, 1e-3));
        EXPECT_TRUE(near(line.end, to, 1e-3));
      } else {
        ++clipped;
        // The end inside stays; the other is cut at the edge.
        EXPECT_TRUE(near(fromInside ? line.start : line.end, fromInside ? from : to, 1e-3));
        EXPECT_NEAR(insideRight(fromInside ? line.end : line.start), 0.0, 0.01);
      }
    }
  }
  EXPECT_EQ(at, drawn.size()) << "more drawn than the chords that reach into the view";
  // Each kind of chord was met: drawn whole, cut at the edge, left out.
  EXPECT_GE(whole, 8);
  EXPECT_GE(clipped, 5);
  EXPECT_GE(left, 8);
}

TEST_F(SegmentRingTest, InputSetsTheAlphaOfTheArcItLeansTowards) {
  struct Case {
    float lateral, vertical;
    float alphas[4];
  };
  const Case cases[] = {
      {0.0f, 0.0f, {0, 0, 0, 0}},
      {0.5f, -1.0f, {127.5f, 0, 0, 255}},
      {-0.25f, 0.75f, {0, 191.25f, 63.75f, 0}},
  };
  int frame = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lateral << ", " << c.vertical);
    car().input.Steer = c.lateral;
    car().input.Pitch = c.vertical;
    const auto colours = only(drawFrame(frame++), Kind::Color);
    ASSERT_EQ(colours.size(), 4u);
    const LinearColor base[4] = {{255, 0, 0, 0}, {255, 255, 0, 0}, {0, 0, 255, 0}, {0, 255, 0, 0}};
    for (int k = 0; k < 4; ++k)
      expectColorEq(colours[k].color, LinearColor{base[k].R, base[k].G, base[k].B, c.alphas[k]});
  }
}

TEST_F(SegmentRingTest, CustomColourReplacesThePaletteAndInputStillSetsAlpha) {
  set("qdr_segmentcustomcolor", "1");
  set("qdr_segmentcustomcolorcolor", "#10203040");
  auto colours = only(drawFrame(0), Kind::Color);
  ASSERT_EQ(colours.size(), 4u);
  for (const auto& c : colours) expectColorEq(c.color, {16, 32, 48, 64});
  car().input.Pitch = 1.0f;
  colours = only(drawFrame(1), Kind::Color);
  expectColorEq(colours[0].color, {16, 32, 48, 64});
  expectColorEq(colours[1].color, {16, 32, 48, 255});
}

class SegmentLineTest : public SegmentGuidesTest {
 protected:
  void SetUp() override {
    SegmentGuidesTest::SetUp();
    set("qdr_segmentenabled", "0");
  }
};

TEST_F(SegmentLineTest, RunsFromTheInputDirectionToTheCentre) {
  struct Case {
    float lateral, vertical;
    const char* mix;
    Vector start;
  };
  const Case cases[] = {
      {0, 0, "0", {1055, 0, 0}},  // zero length: both ends at the centre
      {0.5f, -1, "0", {1055, 20, -40}},
      {0.5f, -1, "1", {1055, 20, -20}},  // outer end moved by 10 times the spin (0, 0, 2)
  };
  set("qdr_arr1_swtchAxisDir", "1");  // the mix ignores the airroll direction
  car().angularVelocity = Vector{0, 0, 2};
  int frame = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(frame);
    set("qdr_segmentMix", c.mix);
    car().input.Steer = c.lateral;
    car().input.Pitch = c.vertical;
    const auto drawn = drawFrame(frame++);
    ASSERT_EQ(drawn.size(), 2u);
    expectColorEq(drawn[0].color, colourOf("qdr_segmentLinecolor"));
    EXPECT_TRUE(near(drawn[1].start, c.start, 1e-3));
    EXPECT_TRUE(near(drawn[1].end, Vector{1055, 0, 0}, 1e-3));
    EXPECT_EQ(drawn[1].width, 3.0f);
  }
}

TEST_F(SegmentLineTest, DistanceAndOffsetScaleTheLine) {
  set("qdr_segmentdistance", "100");
  set("qdr_segmentoffset", "0");
  car().input.Steer = -1.0f;
  const auto drawn = drawFrame();
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_TRUE(near(drawn[1].start, Vector{1000, -100, 0}, 1e-3));
  EXPECT_TRUE(near(drawn[1].end, Vector{1000, 0, 0}, 1e-3));
}

}  // namespace
