// The frame pass: its three gates, the settings it reads each frame, and what it releases.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "sandbox/render/plugin_variables.h"
#include "sandbox/scenario/trace_json.h"
#include "tests/support/overlay_fixture.h"

namespace {

using FramePassTest = OverlayTest;
using Ops = std::vector<std::string>;

// Every registered setting is read each frame but qdr_active.
constexpr std::size_t kSettingsRead = sandbox::kPluginVariables.size() - 1;

const char* accessorOf(sandbox::PluginValueKind kind) {
  switch (kind) {
    case sandbox::PluginValueKind::Switch:
      return "getBoolValue";
    case sandbox::PluginValueKind::Integer:
      return "getIntValue";
    case sandbox::PluginValueKind::Colour:
      return "getColorValue";
  }
  return "";
}

TEST_F(FramePassTest, OutsideFreeplayNothingElseIsAsked) {
  host_.game().freeplay = false;
  drawFrame();
  EXPECT_EQ(opsOf(0), Ops{"IsInFreeplay"});
}

TEST_F(FramePassTest, WithoutACameraTheCarIsNotAskedFor) {
  host_.game().camera.reset();
  drawFrame();
  EXPECT_EQ(opsOf(0), (Ops{"IsInFreeplay", "GetCamera", "IsNull"}));
}

TEST_F(FramePassTest, WithoutACarTheFrustumIsBuiltButNoSettingIsRead) {
  host_.game().car.reset();
  drawFrame();
  const Ops ops = opsOf(0);
  const Ops head(ops.begin(), ops.begin() + 6);
  EXPECT_EQ(head, (Ops{"IsInFreeplay", "GetCamera", "IsNull", "GetFOV", "GetLocation", "GetRotation"}));
  EXPECT_EQ(ops.back(), "operator bool");
  for (const auto& op : ops) {
    EXPECT_NE(op, "getCvar");
    EXPECT_NE(op, "DrawLine");
  }
  EXPECT_EQ(callsOf<sandbox::GetSize>(0).size(), 1u);
}

// Each frame reads every setting but qdr_active (which changes nothing) once: its look-up, then the
// typed read of its kind, in the same order every frame (the trace tests hold that order).
TEST_F(FramePassTest, ReadsEverySettingOnceAFrameWithTheAccessorOfItsKind) {
  std::vector<std::pair<std::string, std::string>> first;
  for (int frame = 0; frame < 2; ++frame) {
    drawFrame(frame);
    // Each read as (op, variable name): a look-up, then the typed read of the same variable.
    std::vector<std::pair<std::string, std::string>> reads;
    for (const auto& record : recordsOf(frame)) {
      std::visit(
          [&](const auto& call) {
            if constexpr (requires { call.name; }) reads.emplace_back(call.kOp, call.name);
          },
          record.call);
    }
    ASSERT_EQ(reads.size(), 2 * kSettingsRead);
    std::set<std::string> seen;
    for (std::size_t i = 0; i < reads.size(); i += 2) {
      SCOPED_TRACE(reads[i].second);
      const sandbox::PluginVariable* row = sandbox::findPluginVariable(reads[i].second);
      ASSERT_NE(row, nullptr);
      EXPECT_NE(std::string(row->name), sandbox::cvar::kActive);
      EXPECT_TRUE(seen.insert(row->name).second) << "read twice";
      EXPECT_EQ(reads[i].first, "getCvar");
      EXPECT_EQ(reads[i + 1].first, accessorOf(row->kind));
      EXPECT_EQ(reads[i + 1].second, reads[i].second);
    }
    if (frame == 0) first = reads;
    EXPECT_EQ(reads, first);
  }
}

TEST_F(FramePassTest, AllSwitchesOffDrawsNothingButStillReadsEverySetting) {
  set("qdr_segmentenabled", "0");
  set("qdr_segmentlineenabled", "0");
  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_TRUE(drawFrame(frame).empty());
    EXPECT_EQ(callsOf<sandbox::GetCvar>(frame).size(), kSettingsRead);
  }
}

TEST_F(FramePassTest, AConsoleChangeShowsOnTheNextFrame) {
  set("qdr_segmentenabled", "0");
  set("qdr_segmentlineenabled", "0");
  EXPECT_TRUE(drawFrame(0).empty());
  ASSERT_TRUE(host_.cvars().runConsoleLine("qdr_ar2_enabled 1"));
  EXPECT_EQ(only(drawFrame(1), DrawnElement::Kind::Cone).size(), 1u);
}

TEST_F(FramePassTest, PluginActiveOffChangesNothing) {
  set("qdr_ar1_enabled", "1");
  set("qdr_ar2_enabled", "1");
  car().angularVelocity = Vector{0, 0, 3};
  drawFrame(0);
  set("qdr_active", "0");
  drawFrame(1);
  // The two frames' calls as trace lines, each written as if it were frame 0.
  auto withoutFrame = [&](int frame) {
    std::vector<std::string> lines;
    for (auto record : recordsOf(frame)) {
      record.frame = 0;
      lines.push_back(sandbox::traceLine(record));
    }
    return lines;
  };
  EXPECT_EQ(withoutFrame(0), withoutFrame(1));
  EXPECT_FALSE(only(drawnElements(host_.calls(), 1), DrawnElement::Kind::Line).empty());
}

TEST_F(FramePassTest, TheViewStartsFiftyUnitsAheadOfTheCamera) {
  // The rotation arrow runs from the car 55 units along +X, straight away from the camera: from a
  // car beyond the near distance it is drawn whole, from a nearer one only from the near plane on.
  set("qdr_segmentenabled", "0");
  set("qdr_segmentlineenabled", "0");
  set("qdr_ar2_enabled", "1");
  struct Case {
    float carX;
    float drawnFrom;
  };
  const Case cases[] = {
      {50.1f, 50.1f},  // just inside
      {49.9f, 50.0f},  // just outside: clipped at the near plane
      {10.0f, 50.0f},  // between the camera and the near plane, the arrow reaching past it
  };
  int frame = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.carX);
    car().location = Vector{c.carX, 0, 0};
    const auto lines = only(drawFrame(frame++), DrawnElement::Kind::Line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(near(lines[0].start, Vector{c.drawnFrom, 0, 0}, 1e-4));
    EXPECT_TRUE(near(lines[0].end, Vector{c.carX + 55, 0, 0}, 1e-4));
  }
}

TEST_F(FramePassTest, TheViewEndsTwentyThousandUnitsAheadOfTheCamera) {
  // The far plane's twin of the test above: the rotation arrow, straight away from the camera, is
  // drawn whole short of the far distance, cut at it across it, and not at all beyond it.
  set("qdr_segmentenabled", "0");
  set("qdr_segmentlineenabled", "0");
  set("qdr_ar2_enabled", "1");
  set("qdr_arr2_extendL", "0");
  struct Case {
    float carX;
    std::optional<float> drawnTo;  // none: no line
  };
  const Case cases[] = {
      {5000.0f, 5055.0f},    // well inside
      {19940.0f, 19995.0f},  // its tip just inside
      {19950.0f, 20000.0f},  // across the far plane: cut there
      {20000.1f, {}},        // just beyond
      {25000.0f, {}},        // well beyond
  };
  int frame = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.carX);
    car().location = Vector{c.carX, 0, 0};
    const auto lines = only(drawFrame(frame++), DrawnElement::Kind::Line);
    if (!c.drawnTo) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(near(lines[0].start, Vector{c.carX, 0, 0}, 1e-3));
    EXPECT_TRUE(near(lines[0].end, Vector{*c.drawnTo, 0, 0}, 0.01));
  }
}

TEST_F(FramePassTest, GuidesAreDrawnArrowsFirstThenTheSegmentLineThenTheRing) {
  set("qdr_ar2_enabled", "1");
  set("qdr_ar1_enabled", "1");
  set("qdr_segmentenabled", "1");
  set("qdr_segmentlineenabled", "1");
  set("qdr_segmentnum", "4");
  set("qdr_segmentcustomcolor", "0");
  set("qdr_highlighter", "0");
  set("qdr_arr1_extendL", "0");
  set("qdr_arr2_extendL", "0");
  car().angularVelocity = Vector{0, 0, 2};
  car().input.Steer = 0.5f;  // a segment line of some length
  const auto drawn = drawFrame();
  // Each guide's colours, in the order the guides are drawn; the ring's arcs are red, yellow, blue,
  // green, the right arc lit by the lateral input.
  const LinearColor expected[] = {colourOf("qdr_ar2_l"),
                                  colourOf("qdr_ar2_t"),
                                  colourOf("qdr_ar1_l"),
                                  colourOf("qdr_ar1_t"),
                                  colourOf("qdr_segmentLinecolor"),
                                  {255, 0, 0, 127.5f},
                                  {255, 255, 0, 0},
                                  {0, 0, 255, 0},
                                  {0, 255, 0, 0}};
  const auto colours = only(drawn, DrawnElement::Kind::Color);
  ASSERT_EQ(colours.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    expectColorEq(colours[i].color, expected[i]);
  }
  using K = DrawnElement::Kind;
  const K kinds[] = {K::Color, K::Line,  K::Color, K::Cone,             // rotation arrow
                     K::Color, K::Line,  K::Color, K::Cone,             // airroll arrow
                     K::Color, K::Line,                                 // segment line
                     K::Color, K::Line,  K::Line,  K::Line,  K::Color,  // the ring's four arcs
                     K::Line,  K::Line,  K::Line,  K::Color, K::Line,  K::Line,
                     K::Line,  K::Color, K::Line,  K::Line,  K::Line};
  ASSERT_EQ(drawn.size(), std::size(kinds));
  for (std::size_t i = 0; i < drawn.size(); ++i) EXPECT_EQ(drawn[i].kind, kinds[i]) << i;
  EXPECT_EQ(drawn[9].width, 3.0f);  // the segment line's width, not a chord's
}

TEST_F(FramePassTest, EachSettingHandleIsReleasedBeforeTheNextLookUp) {
  // Live variable handles as each read is recorded: the one just looked up, and no earlier one.
  std::vector<std::pair<std::string, long>> liveAtRead;
  host_.recorder().setSink([&](const sandbox::CallRecord& record) {
    std::visit(
        [&](const auto& call) {
          using Call = std::decay_t<decltype(call)>;
          if constexpr (std::is_same_v<Call, sandbox::GetBoolValue> || std::is_same_v<Call, sandbox::GetIntValue> ||
                        std::is_same_v<Call, sandbox::GetColorValue>)
            liveAtRead.emplace_back(call.name, sandbox::liveHandles(sandbox::HandleKind::CVar));
        },
        record.call);
  });
  drawFrame();
  host_.recorder().setSink(nullptr);
  ASSERT_EQ(liveAtRead.size(), kSettingsRead);
  for (const auto& [name, live] : liveAtRead) {
    SCOPED_TRACE(name);
    EXPECT_EQ(live, 1);
  }
  EXPECT_EQ(sandbox::liveHandles(sandbox::HandleKind::CVar), 0);
}

TEST_F(FramePassTest, EveryHandleTakenInAFrameIsReleased) {
  set("qdr_ar1_enabled", "1");
  set("qdr_ar2_enabled", "1");
  car().angularVelocity = Vector{1, 2, 3};
  drawFrame();
  for (auto kind :
       {sandbox::HandleKind::CVar, sandbox::HandleKind::Canvas, sandbox::HandleKind::Camera, sandbox::HandleKind::Car})
    EXPECT_EQ(sandbox::liveHandles(kind), 0) << static_cast<int>(kind);
}

}  // namespace
