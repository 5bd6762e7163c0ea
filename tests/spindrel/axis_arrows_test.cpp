// The Rotation Axis Arrow, the Airroll Axis Arrow and the highlighter's colour swap.
#include <gtest/gtest.h>

#include <optional>

#include "tests/support/overlay_fixture.h"

namespace {

using Kind = DrawnElement::Kind;

// The width a part set to `thickness` is drawn with: exactly 1 takes the line call without a width.
std::optional<float> widthFor(int thickness) {
  return thickness == 1 ? std::nullopt : std::optional<float>(static_cast<float>(thickness));
}

class AxisArrowsTest : public OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::SetUp();
    set("qdr_segmentenabled", "0");
    set("qdr_segmentlineenabled", "0");
  }
};

TEST_F(AxisArrowsTest, RotationArrowHasFixedLengthsWhateverTheSpin) {
  set("qdr_ar2_enabled", "1");
  const Vector spins[] = {{0, 0, 0}, {0, 0, 5.5f}, {3, -2, 1}};
  int frame = 0;
  for (const Vector spin : spins) {
    SCOPED_TRACE(frame);
    car().angularVelocity = spin;
    const auto drawn = drawFrame(frame++);
    ASSERT_EQ(drawn.size(), 4u);  // colour, line, colour, tip
    EXPECT_EQ(drawn[1].kind, Kind::Line);
    EXPECT_TRUE(near(drawn[1].start, Vector{1000, 0, 0}, 1e-3));
    EXPECT_TRUE(near(drawn[1].end, Vector{1055, 0, 0}, 1e-3));
    ASSERT_EQ(drawn[3].kind, Kind::Cone);
    EXPECT_TRUE(near(drawn[3].apex, Vector{1075, 0, 0}, 1e-3));
    EXPECT_EQ(drawn[3].rim.size(), 8u);
    EXPECT_TRUE(near(drawn[3].rim[0], Vector{1055, 0, 5}, 1e-3));  // first rim point on the up side
  }
}

TEST_F(AxisArrowsTest, RotationArrowFollowsTheCarsForwardAxis) {
  set("qdr_ar2_enabled", "1");
  car().rotation = Rotator{0, 16384, 0};  // a quarter turn of yaw: forward is +Y
  const auto lines = only(drawFrame(), Kind::Line);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(near(lines[0].end, Vector{1000, 55, 0}, 0.01f));
}

TEST_F(AxisArrowsTest, AirrollArrowVanishesAtRest) {
  set("qdr_ar1_enabled", "1");
  set("qdr_ar2_enabled", "1");
  const float spins[] = {0.0f, 0.004f, 0.005f};
  int frame = 0;
  for (const float z : spins) {
    SCOPED_TRACE(z);
    car().angularVelocity = Vector{0, 0, z};
    const auto drawn = drawFrame(frame++);
    EXPECT_EQ(drawn.size(), 4u);  // the rotation arrow alone
    EXPECT_EQ(only(drawn, Kind::Cone).size(), 1u);
  }
  car().angularVelocity = Vector{0, 0, 0.006f};
  EXPECT_EQ(only(drawFrame(frame), Kind::Cone).size(), 2u);
}

TEST_F(AxisArrowsTest, AirrollArrowEndPointsForBothSigns) {
  set("qdr_ar1_enabled", "1");
  set("qdr_arr1_extendL", "1");
  car().angularVelocity = Vector{0, 1, 0};
  struct Case {
    const char* reversed;
    Vector lineEnd, extensionEnd, apex;
  };
  const Case cases[] = {
      {"0", {1000, 10, 0}, {1000, -10, 0}, {1000, 30, 0}},
      {"1", {1000, -10, 0}, {1000, 10, 0}, {1000, -30, 0}},
  };
  int frame = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reversed);
    set("qdr_arr1_swtchAxisDir", c.reversed);
    const auto drawn = drawFrame(frame++);
    ASSERT_EQ(drawn.size(), 5u);  // colour, line, extension, colour, tip
    // The line starts at the car plus the unscaled spin, whichever way the arrow points.
    EXPECT_TRUE(near(drawn[1].start, Vector{1000, 1, 0}, 1e-3));
    EXPECT_TRUE(near(drawn[1].end, c.lineEnd, 1e-3));
    EXPECT_TRUE(near(drawn[2].start, Vector{1000, 1, 0}, 1e-3));
    EXPECT_TRUE(near(drawn[2].end, c.extensionEnd, 1e-3));
    EXPECT_TRUE(near(drawn[4].apex, c.apex, 1e-3));
  }
}

TEST_F(AxisArrowsTest, LineAndExtensionAreEachCutAtTheNearPlaneByTheirOwnEnd) {
  // Both arrows lie along the view's axis with their start in view; one of each arrow's two outer
  // ends is in view and the other short of the near plane (x = 50) or behind the camera. The part
  // towards the outer end that is out of view is cut at the near plane; the other is drawn whole.
  set("qdr_ar1_enabled", "1");
  set("qdr_ar2_enabled", "1");
  set("qdr_arr1_extendL", "1");
  set("qdr_arr2_extendL", "1");
  struct Case {
    const char* name;
    float carX;
    int yaw;
    float spinX;
    float rotationLineEnd, rotationExtensionEnd, airrollStart, airrollLineEnd, airrollExtensionEnd;
  };
  const Case cases[] = {
      // Facing away: tips at 107 and 112 in view, extensions back to -3 and -8, behind the camera.
      {"facing away, extensions behind the camera", 52, 0, 6, 107, 50, 58, 112, 50},
      // Facing the camera: tips at 5 and 0, extensions out to 115 and 120.
      {"facing the camera, tips short of the near plane", 60, 32768, -6, 50, 115, 54, 50, 120},
  };
  int frame = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    car().location = Vector{c.carX, 0, 0};
    car().rotation = Rotator{0, c.yaw, 0};
    car().angularVelocity = Vector{c.spinX, 0, 0};
    const auto lines = only(drawFrame(frame++), Kind::Line);
    ASSERT_EQ(lines.size(), 4u);  // each arrow's line, then its extension
    const Vector starts[] = {{c.carX, 0, 0}, {c.carX, 0, 0}, {c.airrollStart, 0, 0}, {c.airrollStart, 0, 0}};
    const float ends[] = {c.rotationLineEnd, c.rotationExtensionEnd, c.airrollLineEnd, c.airrollExtensionEnd};
    for (std::size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(near(lines[i].start, starts[i], 1e-3));
      EXPECT_TRUE(near(lines[i].end, Vector{ends[i], 0, 0}, 1e-3));
    }
  }
}

TEST_F(AxisArrowsTest, ThicknessOneUsesTheCallWithoutAWidth) {
  set("qdr_ar2_enabled", "1");
  struct Case {
    const char* thickness;
    std::optional<float> width;
  };
  const Case cases[] = {{"1", std::nullopt}, {"0", 0.0f}, {"2", 2.0f}, {"10", 10.0f}};
  int frame = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.thickness);
    set("qdr_ar2_l_thickness", c.thickness);
    set("qdr_ar2_t_thickness", c.thickness);
    const auto drawn = drawFrame(frame++);
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[1].width, c.width);
    EXPECT_EQ(drawn[3].width, c.width);
  }
}

TEST_F(AxisArrowsTest, EachPartTakesItsOwnThicknessEvenWhenTheColoursSwap) {
  set("qdr_ar1_enabled", "1");
  set("qdr_ar2_enabled", "1");
  set("qdr_arr1_extendL", "1");
  set("qdr_arr2_extendL", "1");
  car().angularVelocity = Vector{0, 0, 2};
  // Four different thicknesses, so that any part drawn with another part's setting shows.
  struct Case {
    const char* rotationLine;
    const char* rotationTip;
    const char* airrollLine;
    const char* airrollTip;
    std::optional<float> rotationLineWidth, rotationTipWidth, airrollLineWidth, airrollTipWidth;
  };
  const Case cases[] = {
      {"1", "3", "4", "7", std::nullopt, 3.0f, 4.0f, 7.0f},
      {"5", "1", "0", "10", 5.0f, std::nullopt, 0.0f, 10.0f},
      {"2", "9", "1", "6", 2.0f, 9.0f, std::nullopt, 6.0f},
      {"8", "0", "3", "1", 8.0f, 0.0f, 3.0f, std::nullopt},
  };
  int frame = 0;
  for (const char* highlighter : {"0", "1"}) {
    set("qdr_highlighter", highlighter);  // no lateral input: "1" swaps the colours
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "highlighter " << highlighter << ", thicknesses " << c.rotationLine << " "
                                      << c.rotationTip << " " << c.airrollLine << " " << c.airrollTip);
      set("qdr_ar2_l_thickness", c.rotationLine);
      set("qdr_ar2_t_thickness", c.rotationTip);
      set("qdr_ar1_l_thickness", c.airrollLine);
      set("qdr_ar1_t_thickness", c.airrollTip);
      const auto drawn = drawFrame(frame++);
      // colour, line, extension, colour, tip; then the same for the airroll arrow
      ASSERT_EQ(drawn.size(), 10u);
      EXPECT_EQ(drawn[1].width, c.rotationLineWidth);
      EXPECT_EQ(drawn[2].width, c.rotationLineWidth);
      EXPECT_EQ(drawn[4].width, c.rotationTipWidth);
      EXPECT_EQ(drawn[6].width, c.airrollLineWidth);
      EXPECT_EQ(drawn[7].width, c.airrollLineWidth);
      EXPECT_EQ(drawn[9].width, c.airrollTipWidth);
    }
  }
}

TEST_F(AxisArrowsTest, HighlighterSwapsOnlyAtExactlyZeroLateralInput) {
  set("qdr_ar1_enabled", "1");
  set("qdr_ar2_enabled", "1");
  car().angularVelocity = Vector{0, 0, 2};
  // Each arrow's own colours are the ones in force, whatever the plugin registers as defaults.
  const LinearColor rotationLine = colourOf("qdr_ar2_l");
  const LinearColor rotationTip = colourOf("qdr_ar2_t");
  const LinearColor airrollLine = colourOf("qdr_ar1_l");
  const LinearColor airrollTip = colourOf("qdr_ar1_t");
  struct Case {
    const char* highlighter;
    float lateral;
    bool swapped;
  };
  const Case cases[] = {{"1", 0.0f, true},  {"1", 0.3f, false}, {"1", -0.3f, false},
                        {"1", -0.0f, true}, {"0", 0.0f, false}, {"0", 0.3f, false}};
  int frame = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.highlighter << " " << c.lateral);
    set("qdr_highlighter", c.highlighter);
    car().input.Steer = c.lateral;
    const auto colours = only(drawFrame(frame++), Kind::Color);
    ASSERT_EQ(colours.size(), 4u);
    expectColorEq(colours[0].color, c.swapped ? airrollLine : rotationLine);
    expectColorEq(colours[1].color, c.swapped ? airrollTip : rotationTip);
    expectColorEq(colours[2].color, c.swapped ? rotationLine : airrollLine);
    expectColorEq(colours[3].color, c.swapped ? rotationTip : airrollTip);
  }
}

TEST_F(AxisArrowsTest, EachArrowIsLineExtensionTipRotationFirst) {
  set("qdr_ar1_enabled", "1");
  set("qdr_ar2_enabled", "1");
  set("qdr_arr1_extendL", "1");
  set("qdr_arr2_extendL", "1");
  car().angularVelocity = Vector{0, 0, 2};
  const auto drawn = drawFrame();
  const Kind expected[] = {Kind::Color, Kind::Line, Kind::Line, Kind::Color, Kind::Cone,
                           Kind::Color, Kind::Line, Kind::Line, Kind::Color, Kind::Cone};
  ASSERT_EQ(drawn.size(), std::size(expected));
  for (std::size_t i = 0; i < drawn.size(); ++i) EXPECT_EQ(drawn[i].kind, expected[i]) << i;
  EXPECT_TRUE(near(drawn[2].end, Vector{945, 0, 0}, 1e-3));     // rotation extension
  EXPECT_TRUE(near(drawn[7].end, Vector{1000, 0, -20}, 1e-3));  // airroll extension
  // Extensions share their line's colour; each arrow's line thickness applies to both.
  expectColorEq(drawn[0].color, colourOf("qdr_ar2_l"));
  expectColorEq(drawn[5].color, colourOf("qdr_ar1_l"));
  EXPECT_EQ(drawn[1].width, widthFor(intOf("qdr_ar2_l_thickness")));
  EXPECT_EQ(drawn[2].width, widthFor(intOf("qdr_ar2_l_thickness")));
  EXPECT_EQ(drawn[6].width, widthFor(intOf("qdr_ar1_l_thickness")));
  EXPECT_EQ(drawn[7].width, widthFor(intOf("qdr_ar1_l_thickness")));
}

}  // namespace
