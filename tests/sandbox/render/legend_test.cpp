// The guides' legend: what each guide shows, its colours and switch from the console values in
// force, the ring arcs' sides, look-alike colours with their values, the highlighter's swap, the
// legend most frames draw and how a frame's legend differs from it.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "sandbox/core/console_variables.h"
#include "sandbox/render/legend.h"
#include "sandbox/render/overview_sheet.h"
#include "sandbox/render/plugin_variables.h"

// Fontconfig (the overview sheet's label font) keeps its configuration until exit: not a leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using sandbox::Legend;
using sandbox::LegendEntry;
namespace cvar = sandbox::cvar;

// The plugin's variables with its registered defaults, as the sandbox's table gives them.
sandbox::ConsoleVariables pluginDefaults() {
  // Every row of the table becomes a registered variable, and the row's hasLimits flag is passed
  // with both its min and its max, so a row without limits brings none on either side.
  sandbox::ConsoleVariables cvars;
  for (const sandbox::PluginVariable& row : sandbox::kPluginVariables)
    cvars.registerCvar(
        {row.name, row.defaultValue, row.description, true, row.hasLimits, row.min, row.hasLimits, row.max, true});
  return cvars;
}

// An ASSERT inside a void helper returns only from this helper, so a refused value is reported but
// the calling test keeps running with the old value in force.
void set(sandbox::ConsoleVariables& cvars, const char* name, const char* value) {
  const auto done = cvars.setFromText(name, value);
  ASSERT_TRUE(done) << name << ": " << done.error();
}

// Each entry as its heading with meaning, then "[RRGGBB words]" per swatch.
std::vector<std::string> describe(const std::vector<LegendEntry>& entries) {
  // Each line reads as the heading entryHeading gives with its meaning, then one bracket per
  // swatch, so a whole legend can be compared as a list of strings.
  std::vector<std::string> out;
  for (const LegendEntry& e : entries) {
    std::string line = sandbox::entryHeading(e, true);
    for (const sandbox::LegendSwatch& s : e.swatches) {
      // There is room for six hex digits and the terminator, and snprintf never writes past sizeof
      // rgb.
      char rgb[8];
      std::snprintf(rgb, sizeof rgb, "%02X%02X%02X", int(s.color.R), int(s.color.G), int(s.color.B));
      // The space inside the bracket is left out only when the swatch has no caption and shows no
      // value. A switched-off segment line gives "[00FFFF]", while one that shows its value gives
      // "[00FFFF #00FFFF]".
      line += std::string(" [") + rgb + (s.caption.empty() && !s.showValue ? "" : " ") + sandbox::swatchText(s) + "]";
    }
    out.push_back(line);
  }
  return out;
}

// With the defaults, the airroll tip and the segment line look alike, so both carry their values.
// The two arrows are switched off, and the ring shows one swatch per stick direction.
TEST(Legend, EachEntrySaysWhatItShowsWithTheValuesInForce) {
  sandbox::ConsoleVariables cvars = pluginDefaults();
  EXPECT_EQ(describe(sandbox::guideLegend(cvars).entries),
            (std::vector<std::string>{
                "rotation arrow (the car's forward axis), off: [FF6601 line] [FFBA00 tip]",
                "airroll arrow (the spin axis, longer with faster spin), off: [1B7BC9 line] [0AD7FB tip #0AD7FB]",
                "ring (each arc lit as the stick leans its way; up lifts the nose): [FF0000 right] [FFFF00 up] "
                "[0000FF left] [00FF00 down]",
                "segment line (towards the stick from the ring's centre): [00FFFF #00FFFF]"}));
  set(cvars, cvar::kRotationArrowEnabled, "1");
  set(cvars, cvar::kSegmentCustomColor, "1");
  set(cvars, cvar::kSegmentLineEnabled, "0");
  set(cvars, cvar::kAirrollTipColor, "#102030");
  // After the four changes, the rotation arrow loses its "off", and the ring's custom colour folds
  // its arcs into one "every arc" swatch. The segment line gains "off" and its value-less bracket.
  // The airroll tip at 102030 no longer looks like the segment line, so neither shows a value.
  EXPECT_EQ(describe(sandbox::guideLegend(cvars).entries),
            (std::vector<std::string>{
                "rotation arrow (the car's forward axis): [FF6601 line] [FFBA00 tip]",
                "airroll arrow (the spin axis, longer with faster spin), off: [1B7BC9 line] [102030 tip]",
                "ring (each arc lit as the stick leans its way; up lifts the nose): [FFFF00 every arc]",
                "segment line (towards the stick from the ring's centre), off: [00FFFF]"}));
  // Without meanings, the heading keeps the name and the ", off" of a switched-off guide but drops
  // the parenthesised text.
  EXPECT_EQ(sandbox::entryHeading(sandbox::guideLegend(cvars).entries[0], false), "rotation arrow:");
  EXPECT_EQ(sandbox::entryHeading(sandbox::guideLegend(cvars).entries[1], false), "airroll arrow, off:");
}

// The cases set the threshold between 98, which is alike, and 100, which is apart, with the
// channels weighed unevenly.
TEST(Legend, ColoursThatLookAlikeAreTold) {
  struct Case {
    const char* label;
    LinearColor a, b;
    bool alike;
  };
  // Colours that differ only in alpha, 255 against 0, count as the same colour.
  const Case cases[] = {
      {"airroll tip and segment line", {10, 215, 251, 255}, {0, 255, 255, 255}, true},
      {"the same colour", {27, 123, 201, 255}, {27, 123, 201, 0}, true},
      {"rotation line and the ring's red", {255, 102, 1, 255}, {255, 0, 0, 255}, false},
      {"rotation tip and the ring's yellow", {255, 186, 0, 255}, {255, 255, 0, 255}, false},
      {"rotation line and tip", {255, 102, 1, 255}, {255, 186, 0, 255}, false},
      // Without red the distance is twice the green step: 49 steps are 98, 50 are 100.
      {"just alike: green 49 apart", {0, 100, 0, 255}, {0, 149, 0, 255}, true},
      {"just apart: green 50 apart", {0, 100, 0, 255}, {0, 150, 0, 255}, false},
      // Blue weighs 2 between reds and nearly 3 without red: 60 steps are 85 and 104.
      {"a blue step between reds", {255, 0, 0, 255}, {255, 0, 60, 255}, true},
      {"the same blue step without red", {0, 0, 0, 255}, {0, 0, 60, 255}, false},
  };
  // Every case is checked in both orders, so looksAlike must give the same answer whichever colour
  // comes first.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    EXPECT_EQ(sandbox::looksAlike(k.a, k.b), k.alike);
    EXPECT_EQ(sandbox::looksAlike(k.b, k.a), k.alike);
  }

  // In a legend, both of a look-alike pair carry their values, whichever entries they belong to.
  sandbox::ConsoleVariables cvars = pluginDefaults();
  set(cvars, cvar::kSegmentLineColor, "#FF00FF");
  // With a magenta segment line, no two swatches in the whole legend look alike, so even the
  // airroll tip drops the value it showed under the defaults.
  for (const LegendEntry& e : sandbox::guideLegend(cvars).entries)
    for (const sandbox::LegendSwatch& s : e.swatches) EXPECT_FALSE(s.showValue) << e.name << " " << s.caption;
  set(cvars, cvar::kSegmentCustomColor, "1");
  set(cvars, cvar::kSegmentCustomColorColor, "#FF6601");
  // The ring's colour now equals the rotation line, so the first swatch of entry 0 and the only
  // swatch of entry 2 both carry #FF6601. The rotation tip, which matches nothing, stays a bare
  // caption.
  const Legend alike = sandbox::guideLegend(cvars);
  EXPECT_EQ(sandbox::swatchText(alike.entries[0].swatches[0]), "line #FF6601");
  EXPECT_EQ(sandbox::swatchText(alike.entries[2].swatches[0]), "every arc #FF6601");
  EXPECT_EQ(sandbox::swatchText(alike.entries[0].swatches[1]), "tip");
}

// A value is each channel rounded to the nearest step and clamped to 0..255, with alpha never
// shown. For example, 127.5 becomes 80, 0.49 becomes 00, 254.6 becomes FF, -3 becomes 00 and 300
// becomes FF.
TEST(Legend, ASwatchsValueIsItsRoundedChannels) {
  struct Case {
    LinearColor color;
    const char* caption;
    const char* text;
  };
  const Case cases[] = {
      {{127.5f, 0.49f, 254.6f, 10}, "tip", "tip #8000FF"},
      {{0, 255, 255, 255}, "", "#00FFFF"},
      {{-3, 300, 16, 255}, "line", "line #00FF10"},
  };
  // When showValue is false, the text is the caption alone, even when that caption is empty.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    EXPECT_EQ(sandbox::swatchText({k.color, k.caption, true}), k.text);
    EXPECT_EQ(sandbox::swatchText({k.color, k.caption, false}), k.caption);
  }
}

// The swap needs the highlighter on and a lateral input that compares equal to zero. -0.0f does,
// 1e-6f does not, and a missing frame value never swaps.
TEST(Legend, HighlighterSwapsOnlyAtExactlyZeroLateralInput) {
  // One set of variables serves every case, and each case sets the highlighter itself, so no case
  // depends on the one before.
  sandbox::ConsoleVariables cvars = pluginDefaults();
  struct Case {
    const char* label;
    const char* highlighter;
    std::optional<float> lateral;
    bool swapped;
  };
  const Case cases[] = {
      {"on, zero", "1", 0.0f, true},
      {"on, negative zero", "1", -0.0f, true},
      {"on, the least lean", "1", 1e-6f, false},
      {"on, leaning left", "1", -1.0f, false},
      {"on, no frame", "1", std::nullopt, false},
      {"off, zero", "0", 0.0f, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    set(cvars, cvar::kHighlighter, k.highlighter);
    // The optional lateral input stands for the frame being drawn; std::nullopt gives the legend
    // with no frame.
    const Legend legend = sandbox::guideLegend(cvars, k.lateral);
    // The legend records whether it swapped, so callers can tell its two arrow colourings apart.
    EXPECT_EQ(legend.swapped, k.swapped);
    const auto lines = describe(legend.entries);
    // Each arrow keeps its name, meaning and switch, and takes the other's line and tip colours.
    EXPECT_EQ(lines[0], k.swapped ? "rotation arrow (the car's forward axis), off: [1B7BC9 line] [0AD7FB tip #0AD7FB]"
                                  : "rotation arrow (the car's forward axis), off: [FF6601 line] [FFBA00 tip]");
    EXPECT_EQ(lines[1], k.swapped ? "airroll arrow (the spin axis, longer with faster spin), off: [FF6601 line] "
                                    "[FFBA00 tip]"
                                  : "airroll arrow (the spin axis, longer with faster spin), off: [1B7BC9 line] "
                                    "[0AD7FB tip #0AD7FB]");
  }
}

// mostDrawnLegend picks the legend that occurs most often among the frames. A tie goes to the
// earliest one drawn, and no frames give a legend with no entries.
TEST(Legend, TheSheetsLegendIsTheOneMostFramesDraw) {
  sandbox::ConsoleVariables cvars = pluginDefaults();
  set(cvars, cvar::kHighlighter, "1");
  const Legend swapped = sandbox::guideLegend(cvars, 0.0f);
  // At lateral 1.0, a frame keeps the arrows in their own colours even with the highlighter on.
  const Legend own = sandbox::guideLegend(cvars, 1.0f);
  set(cvars, cvar::kSegmentLineColor, "#FF00FF");
  // The values legend is taken after the colour change, while swapped and own keep the default
  // segment colour, so three different legends are in play.
  const Legend values = sandbox::guideLegend(cvars, 1.0f);
  struct Case {
    const char* label;
    std::vector<Legend> frames;
    // std::nullopt marks the case where only the entry count is checked.
    std::optional<bool> swapped;  // of the legend chosen; none: the empty legend
    std::size_t entries;
  };
  // Counting the first case gives swapped at positions 2, 3, 5, 7, 8, 11 and 12, which is seven of
  // twelve. In the tie, own and swapped appear twice each, and own comes first. In the three
  // kinds, values appears twice against one each.
  const Case cases[] = {
      {"seven swapped of twelve",
       {own, swapped, swapped, own, swapped, own, swapped, swapped, own, own, swapped, swapped},
       true,
       4},
      {"a tie goes to the first", {own, swapped, swapped, own}, false, 4},
      {"three kinds, one most", {values, own, swapped, values}, false, 4},
      {"no frames", {}, std::nullopt, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    const Legend chosen = sandbox::mostDrawnLegend(k.frames);
    ASSERT_EQ(chosen.entries.size(), k.entries);
    // The empty legend carries no swap worth checking, so only its zero entries are compared.
    if (!k.swapped) continue;
    EXPECT_EQ(chosen.swapped, *k.swapped);
  }
  // The three-kinds case chose the frame's own values, not the plain legend.
  EXPECT_EQ(describe(sandbox::mostDrawnLegend({values, own, swapped, values}).entries)[3],
            "segment line (towards the stick from the ring's centre): [FF00FF]");
}

// The sheet puts the legend most of its frames draw under its title, and makes room under the
// labels only when a frame draws otherwise.
TEST(Legend, TheSheetShowsTheLegendMostOfItsFramesDraw) {
  sandbox::ConsoleVariables cvars = pluginDefaults();
  set(cvars, cvar::kHighlighter, "1");
  // frameLegend takes the same variables and lateral input as guideLegend, here 0.0 for the
  // swapped arrows and 1.0 for the plain ones.
  const sandbox::FrameLegend swapped = sandbox::frameLegend(cvars, 0.0f);
  const sandbox::FrameLegend plain = sandbox::frameLegend(cvars, 1.0f);
  // A single blank 160 by 90 surface stands in for every frame of every sheet, and it is destroyed
  // once at the end.
  cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 160, 90);
  // Each call builds a new sheet and checks which legend the sheet puts on top. It then paints the
  // sheet and returns the painted height, destroying the painted surface itself.
  auto sheetHeight = [&](const std::vector<sandbox::FrameLegend>& legends, bool swappedOnTop) {
    sandbox::OverviewSheet sheet("title");
    for (const auto& legend : legends) sheet.add(frame, "label", legend);
    EXPECT_EQ(sheet.legend().swapped, swappedOnTop);
    cairo_surface_t* painted = sheet.paint();
    const int height = cairo_image_surface_get_height(painted);
    cairo_surface_destroy(painted);
    return height;
  };
  // A sheet whose frames all agree is the baseline height.
  const int alike = sheetHeight({swapped, swapped, swapped}, true);
  // All plain and all swapped give the same height, so the legend on top takes the same room
  // either way.
  EXPECT_EQ(sheetHeight({plain, plain, plain}, false), alike);
  // One frame that draws otherwise than the sheet's legend makes the sheet taller, both when the
  // minority is plain and when it is swapped.
  EXPECT_GT(sheetHeight({plain, swapped, swapped}, true), alike);
  EXPECT_GT(sheetHeight({swapped, plain, plain}, false), alike);
  cairo_surface_destroy(frame);
}

TEST(Legend, AFrameSaysWhyItDrawsOtherwiseThanTheSheetsLegend) {
  sandbox::ConsoleVariables cvars = pluginDefaults();
  set(cvars, cvar::kHighlighter, "1");
  // The two tops are taken before the segment colour changes, so they keep the default segment
  // line that looks like the airroll tip.
  const Legend swappedTop = sandbox::guideLegend(cvars, 0.0f);
  const Legend plainTop = sandbox::guideLegend(cvars, 0.5f);
  const auto plainFrame = sandbox::frameLegend(cvars, 0.5f);
  const auto swappedFrame = sandbox::frameLegend(cvars, 0.0f);
  set(cvars, cvar::kSegmentLineColor, "#FF00FF00");
  const auto plainWithValues = sandbox::frameLegend(cvars, 0.5f);
  const auto swappedWithValues = sandbox::frameLegend(cvars, 0.0f);
  const std::vector<std::string> ownArrows{
      "rotation arrow (the car's forward axis), off: [FF6601 line] [FFBA00 tip]",
      "airroll arrow (the spin axis, longer with faster spin), off: [1B7BC9 line] [0AD7FB tip #0AD7FB]"};
  const std::string magentaLine = "segment line (towards the stick from the ring's centre): [FF00FF]";
  struct Case {
    const char* label;
    const Legend& top;
    const sandbox::FrameLegend& frame;
    const char* note;
    std::vector<std::string> entries;
  };
  // When a frame matches the top, there is no note and no entries. When it differs, the note names
  // each reason, joined by "and", and the entries list only the guides that read differently from
  // the top's.
  const Case cases[] = {
      {"as the sheet says", plainTop, plainFrame, "", {}},
      {"swapped, as the sheet says", swappedTop, swappedFrame, "", {}},
      {"swapped under a plain sheet",
       plainTop,
       swappedFrame,
       "here: highlighter swap (no lateral input)",
       {"rotation arrow (the car's forward axis), off: [1B7BC9 line] [0AD7FB tip #0AD7FB]",
        "airroll arrow (the spin axis, longer with faster spin), off: [FF6601 line] [FFBA00 tip]"}},
      {"plain under a swapped sheet", swappedTop, plainFrame, "here: arrows in their own colours", ownArrows},
      {"its own values",
       plainTop,
       plainWithValues,
       "here: this frame's values",
       // The segment line's colour no longer looks like the airroll tip: neither carries its value.
       {"airroll arrow (the spin axis, longer with faster spin), off: [1B7BC9 line] [0AD7FB tip]", magentaLine}},
      {"plain with its own values under a swapped sheet",
       swappedTop,
       plainWithValues,
       "here: arrows in their own colours and this frame's values",
       {"rotation arrow (the car's forward axis), off: [FF6601 line] [FFBA00 tip]",
        "airroll arrow (the spin axis, longer with faster spin), off: [1B7BC9 line] [0AD7FB tip]", magentaLine}},
      {"swapped with its own values under a plain sheet",
       plainTop,
       swappedWithValues,
       "here: highlighter swap (no lateral input) and this frame's values",
       {"rotation arrow (the car's forward axis), off: [1B7BC9 line] [0AD7FB tip]",
        "airroll arrow (the spin axis, longer with faster spin), off: [FF6601 line] [FFBA00 tip]", magentaLine}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    // legendDifference compares a sheet's legend with one frame's, giving the note shown under
    // that frame and the entries it must repeat.
    const auto difference = sandbox::legendDifference(k.top, k.frame);
    EXPECT_EQ(difference.note, k.note);
    EXPECT_EQ(describe(difference.entries), k.entries);
  }
}

// When the airroll arrow is given the rotation arrow's own colours, swapping them changes nothing
// to see.
TEST(Legend, ASwapBetweenArrowsOfOneColourIsNothingToTell) {
  sandbox::ConsoleVariables cvars = pluginDefaults();
  set(cvars, cvar::kHighlighter, "1");
  set(cvars, cvar::kAirrollLineColor, "#FF6601");
  set(cvars, cvar::kAirrollTipColor, "#FFBA00");
  // The top is plain at lateral 1.0 and the frame swapped at 0.0, yet neither a note nor an entry
  // results.
  const auto difference =
      sandbox::legendDifference(sandbox::guideLegend(cvars, 1.0f), sandbox::frameLegend(cvars, 0.0f));
  EXPECT_EQ(difference.note, "");
  EXPECT_TRUE(difference.entries.empty());
}

TEST(Legend, OnlyAFrameThePluginDrawsInHasALateralInput) {
  // A default state has no camera and no car, and its freeplay flag already lets a frame count,
  // since 0.25 comes back before freeplay is set.
  sandbox::GameState state;
  EXPECT_FALSE(sandbox::drawnLateralInput(state));  // no camera, no car
  state.camera = sandbox::CameraState{};
  state.car = sandbox::CarState{};
  state.car->input.Steer = 0.25f;
  // The lateral input is the car's steer value.
  EXPECT_EQ(sandbox::drawnLateralInput(state), 0.25f);
  state.freeplay = false;
  // Outside freeplay, a frame with camera and car still gives no lateral input.
  EXPECT_FALSE(sandbox::drawnLateralInput(state));
  state.freeplay = true;
  state.camera.reset();
  // Restoring freeplay does not help once the camera is gone.
  EXPECT_FALSE(sandbox::drawnLateralInput(state));
}

}  // namespace
