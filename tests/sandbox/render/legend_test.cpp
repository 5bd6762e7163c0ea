// The guides' legend: colours and switches from the console values in force, the highlighter's swap,
// and how a frame's legend differs from the one set up before the first frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "sandbox/core/console_variables.h"
#include "sandbox/render/legend.h"

namespace {

using sandbox::Legend;
using sandbox::LegendEntry;

// The variables the legend reads, with the plugin's defaults.
sandbox::ConsoleVariables pluginDefaults() {
  sandbox::ConsoleVariables cvars;
  const std::pair<const char*, const char*> defaults[] = {
      {"qdr_ar2_l", "#FF6601"},
      {"qdr_ar2_t", "#FFBA00"},
      {"qdr_ar1_l", "#1B7BC9"},
      {"qdr_ar1_t", "#0AD7FB"},
      {"qdr_ar2_enabled", "0"},
      {"qdr_ar1_enabled", "0"},
      {"qdr_highlighter", "0"},
      {"qdr_segmentenabled", "1"},
      {"qdr_segmentlineenabled", "1"},
      {"qdr_segmentcustomcolor", "0"},
      {"qdr_segmentcustomcolorcolor", "#FFFF0000"},
      {"qdr_segmentLinecolor", "#00FFFFFF"},
  };
  for (const auto& [name, value] : defaults) {
    sandbox::CvarRegistration r;
    r.name = name;
    r.defaultValue = value;
    r.hasMin = r.hasMax = value[0] != '#';
    r.max = 1.0f;
    cvars.registerCvar(r);
  }
  return cvars;
}

void set(sandbox::ConsoleVariables& cvars, const char* line) { ASSERT_TRUE(cvars.runConsoleLine(line)) << line; }

std::string rgb(const LinearColor& c) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X%02X%02X", int(c.R), int(c.G), int(c.B));
  return text;
}

// Each entry as "name colour[ colour...]" with " off" for a guide switched off.
std::vector<std::string> describe(const std::vector<LegendEntry>& entries) {
  std::vector<std::string> out;
  for (const LegendEntry& e : entries) {
    std::string line = e.name;
    for (const LinearColor& c : e.colors) line += " " + rgb(c);
    out.push_back(line + (e.on ? "" : " off"));
  }
  return out;
}

TEST(Legend, EntriesFollowTheValuesInForce) {
  sandbox::ConsoleVariables cvars = pluginDefaults();
  EXPECT_EQ(
      describe(sandbox::guideLegend(cvars).entries),
      (std::vector<std::string>{"rotation arrow FF6601 off", "rotation tip FFBA00 off", "airroll arrow 1B7BC9 off",
                                "airroll tip 0AD7FB off", "ring FF0000 FFFF00 0000FF 00FF00", "segment line 00FFFF"}));
  set(cvars, "qdr_ar2_enabled 1");
  set(cvars, "qdr_segmentcustomcolor 1");
  set(cvars, "qdr_segmentlineenabled 0");
  set(cvars, "qdr_ar1_t #102030");
  EXPECT_EQ(describe(sandbox::guideLegend(cvars).entries),
            (std::vector<std::string>{"rotation arrow FF6601", "rotation tip FFBA00", "airroll arrow 1B7BC9 off",
                                      "airroll tip 102030 off", "ring FFFF00", "segment line 00FFFF off"}));
}

TEST(Legend, HighlighterSwapsOnlyAtExactlyZeroLateralInput) {
  sandbox::ConsoleVariables cvars = pluginDefaults();
  struct Case {
    const char* label;
    bool highlighter;
    std::optional<float> lateral;
    bool swapped;
  };
  const Case cases[] = {
      {"on, zero", true, 0.0f, true},
      {"on, negative zero", true, -0.0f, true},
      {"on, the least lean", true, 1e-6f, false},
      {"on, leaning left", true, -1.0f, false},
      {"on, no frame", true, std::nullopt, false},
      {"off, zero", false, 0.0f, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    set(cvars, k.highlighter ? "qdr_highlighter 1" : "qdr_highlighter 0");
    const Legend legend = sandbox::guideLegend(cvars, k.lateral);
    EXPECT_EQ(legend.swapped, k.swapped);
    const auto lines = describe(legend.entries);
    EXPECT_EQ(lines[0], k.swapped ? "rotation arrow 1B7BC9 off" : "rotation arrow FF6601 off");
    EXPECT_EQ(lines[3], k.swapped ? "airroll tip FFBA00 off" : "airroll tip 0AD7FB off");
  }
}

TEST(Legend, AFrameSaysWhyItDrawsOtherwise) {
  sandbox::ConsoleVariables cvars = pluginDefaults();
  set(cvars, "qdr_highlighter 1");
  const Legend base = sandbox::guideLegend(cvars);

  auto same = sandbox::legendDifference(base, cvars, 0.5f);
  EXPECT_EQ(same.note, "");
  EXPECT_TRUE(same.entries.empty());

  auto swapped = sandbox::legendDifference(base, cvars, 0.0f);
  EXPECT_EQ(swapped.note, "here: highlighter swap (no lateral input)");
  EXPECT_EQ(describe(swapped.entries),
            (std::vector<std::string>{"rotation arrow 1B7BC9 off", "rotation tip 0AD7FB off",
                                      "airroll arrow FF6601 off", "airroll tip FFBA00 off"}));

  set(cvars, "qdr_segmentLinecolor #FF000000");
  auto values = sandbox::legendDifference(base, cvars, std::nullopt);
  EXPECT_EQ(values.note, "here: this frame's values");
  EXPECT_EQ(describe(values.entries), (std::vector<std::string>{"segment line FF0000"}));

  EXPECT_EQ(sandbox::legendDifference(base, cvars, 0.0f).note,
            "here: highlighter swap (no lateral input) and this frame's values");
}

TEST(Legend, OnlyAFrameThePluginDrawsInHasALateralInput) {
  sandbox::GameState state;
  EXPECT_FALSE(sandbox::drawnLateralInput(state));  // no camera, no car
  state.camera = sandbox::CameraState{};
  state.car = sandbox::CarState{};
  state.car->input.Steer = 0.25f;
  EXPECT_EQ(sandbox::drawnLateralInput(state), 0.25f);
  state.freeplay = false;
  EXPECT_FALSE(sandbox::drawnLateralInput(state));
  state.freeplay = true;
  state.camera.reset();
  EXPECT_FALSE(sandbox::drawnLateralInput(state));
}

}  // namespace
