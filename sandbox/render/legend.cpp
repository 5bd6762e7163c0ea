/*
 * Builds the guide legend from console variables. There are four entries in fixed order: the
 * rotation and airroll arrows with line and tip colours, the ring (one custom colour or four fixed
 * arcs), and the segment line. The arrows trade colours when the highlighter is on and lateral
 * input is exactly zero. frameLegend builds a frame's legend both ways, and mostDrawnLegend picks
 * the legend most frames share. legendDifference then explains in words why a frame departs from
 * that shared legend.
 */
#include "sandbox/render/legend.h"

#include <fmt/format.h>

#include <cmath>

#include "sandbox/render/plugin_variables.h"

namespace sandbox {
namespace {

// The ring's arcs when no custom colour is chosen: the plugin's fixed four, in its order. Arc 0 sits on
// the car's right (local +Y) and lights with lateral input to the right; arc 1 on its roof side
// (local +Z), lit by vertical input that lifts the nose; arcs 2 and 3 opposite them.
struct RingArc {
  LinearColor color;
  const char* side;
};
const RingArc kRingArcs[4] = {
    {{255, 0, 0, 255}, "right"}, {{255, 255, 0, 255}, "up"}, {{0, 0, 255, 255}, "left"}, {{0, 255, 0, 255}, "down"}};

constexpr const char* kRotationMeaning = "the car's forward axis";
constexpr const char* kAirrollMeaning = "the spin axis, longer with faster spin";
constexpr const char* kRingMeaning = "each arc lit as the stick leans its way; up lifts the nose";
constexpr const char* kSegmentLineMeaning = "towards the stick from the ring's centre";

// A variable that is not registered counts as off.
bool isOn(const ConsoleVariables& cvars, const char* name) {
  const ConsoleVariable* var = cvars.find(name);
  return var != nullptr && ConsoleVariables::boolValue(*var);
}

LinearColor colorOf(const ConsoleVariables& cvars, const char* name) {
  const ConsoleVariable* var = cvars.find(name);
  // A variable that is not registered gives transparent black.
  return var != nullptr ? ConsoleVariables::colorValue(*var) : LinearColor{0, 0, 0, 0};
}

bool sameColor(const LinearColor& a, const LinearColor& b) {
  // The channels are compared exactly, with no tolerance.
  return a.R == b.R && a.G == b.G && a.B == b.B && a.A == b.A;
}

bool sameEntry(const LegendEntry& a, const LegendEntry& b) {
  // `meaning` is not compared, since it is fixed text for each entry name.
  if (a.name != b.name || a.on != b.on || a.swatches.size() != b.swatches.size()) return false;
  for (std::size_t i = 0; i < a.swatches.size(); ++i) {
    const LegendSwatch& x = a.swatches[i];
    const LegendSwatch& y = b.swatches[i];
    if (!sameColor(x.color, y.color) || x.caption != y.caption || x.showValue != y.showValue) return false;
  }
  return true;
}

bool sameEntries(const Legend& a, const Legend& b) {
  if (a.entries.size() != b.entries.size()) return false;
  for (std::size_t i = 0; i < a.entries.size(); ++i)
    if (!sameEntry(a.entries[i], b.entries[i])) return false;
  return true;
}

std::vector<LegendEntry> changedEntries(const Legend& base, const Legend& shown) {
  std::vector<LegendEntry> changed;
  for (std::size_t i = 0; i < shown.entries.size(); ++i)
    if (i >= base.entries.size() || !sameEntry(base.entries[i], shown.entries[i])) changed.push_back(shown.entries[i]);
  return changed;
}

// Every swatch that looks like a swatch of another entry carries its value. Swatches of one entry are
// told apart by their captions.
void markAlikeColours(std::vector<LegendEntry>& entries) {
  // Only swatches of different entries are compared, and both sides of an alike pair are marked. A
  // cyan rotation tip and a cyan airroll line both get their hex value.
  for (std::size_t i = 0; i < entries.size(); ++i)
    for (std::size_t j = i + 1; j < entries.size(); ++j)
      for (LegendSwatch& a : entries[i].swatches)
        for (LegendSwatch& b : entries[j].swatches)
          if (looksAlike(a.color, b.color)) a.showValue = b.showValue = true;
}

LegendEntry arrowEntry(const ConsoleVariables& cvars, const char* name, const char* meaning, const char* enabled,
                       const char* line, const char* tip) {
  return {name, meaning, {{colorOf(cvars, line), "line"}, {colorOf(cvars, tip), "tip"}}, isOn(cvars, enabled)};
}

Legend legendWith(const ConsoleVariables& cvars, bool swapped) {
  Legend legend;
  legend.swapped = swapped;
  // The swap gives each arrow the other's line and tip colours; its switch stays its own.
  const char* rotation[2] = {cvar::kRotationLineColor, cvar::kRotationTipColor};
  const char* airroll[2] = {cvar::kAirrollLineColor, cvar::kAirrollTipColor};
  // The swap selects which variable names are read, so each arrow takes the other's current values
  // while its own switch is still read.
  const char** rotationDrawn = swapped ? airroll : rotation;
  const char** airrollDrawn = swapped ? rotation : airroll;
  legend.entries.push_back(arrowEntry(cvars, "rotation arrow", kRotationMeaning, cvar::kRotationArrowEnabled,
                                      rotationDrawn[0], rotationDrawn[1]));
  legend.entries.push_back(arrowEntry(cvars, "airroll arrow", kAirrollMeaning, cvar::kAirrollArrowEnabled,
                                      airrollDrawn[0], airrollDrawn[1]));
  LegendEntry ring{"ring", kRingMeaning, {}, isOn(cvars, cvar::kSegmentEnabled)};
  if (isOn(cvars, cvar::kSegmentCustomColor)) {
    ring.swatches.push_back({colorOf(cvars, cvar::kSegmentCustomColorColor), "every arc"});
  } else {
    for (const RingArc& arc : kRingArcs) ring.swatches.push_back({arc.color, arc.side});
  }
  legend.entries.push_back(ring);
  legend.entries.push_back({"segment line",
                            kSegmentLineMeaning,
                            {{colorOf(cvars, cvar::kSegmentLineColor), ""}},
                            isOn(cvars, cvar::kSegmentLineEnabled)});
  // Marking runs after all four entries exist, so every pair of entries is compared.
  markAlikeColours(legend.entries);
  return legend;
}

bool swaps(const ConsoleVariables& cvars, std::optional<float> lateralInput) {
  // Swaps only for an input of exactly 0 with the highlighter on. An input of 0.01, or no input,
  // never swaps.
  return lateralInput && *lateralInput == 0.0f && isOn(cvars, cvar::kHighlighter);
}

}  // namespace

std::string swatchText(const LegendSwatch& swatch) {
  if (!swatch.showValue) return swatch.caption;
  // Channels are clamped to 0-255 and rounded, so 10.4 becomes "0A". Alpha is left out of the
  // value.
  const auto byte = [](float v) { return static_cast<int>(std::lround(std::fmin(std::fmax(v, 0.0f), 255.0f))); };
  const std::string value =
      fmt::format("#{:02X}{:02X}{:02X}", byte(swatch.color.R), byte(swatch.color.G), byte(swatch.color.B));
  return swatch.caption.empty() ? value : swatch.caption + " " + value;
}

std::string entryHeading(const LegendEntry& entry, bool meaning) {
  std::string heading = entry.name;
  if (meaning && !entry.meaning.empty()) heading += " (" + entry.meaning + ")";
  // Gives "name:" for a guide that is on, or "name, off:".
  return heading + (entry.on ? ":" : ", off:");
}

bool looksAlike(const LinearColor& a, const LinearColor& b) {
  const double redMean = (double(a.R) + double(b.R)) / 2.0;
  const double dr = double(a.R) - b.R;
  const double dg = double(a.G) - b.G;
  const double db = double(a.B) - b.B;
  const double distance =
      std::sqrt((2.0 + redMean / 256.0) * dr * dr + 4.0 * dg * dg + (2.0 + (255.0 - redMean) / 256.0) * db * db);
  return distance < 100.0;
}

Legend guideLegend(const ConsoleVariables& cvars, std::optional<float> lateralInput) {
  return legendWith(cvars, swaps(cvars, lateralInput));
}

FrameLegend frameLegend(const ConsoleVariables& cvars, std::optional<float> lateralInput) {
  const bool swapped = swaps(cvars, lateralInput);
  // The second legend is built with the swap reversed, so legendDifference can tell a swap apart
  // from changed values.
  return {legendWith(cvars, swapped), legendWith(cvars, !swapped)};
}

Legend mostDrawnLegend(const std::vector<Legend>& drawn) {
  std::size_t best = 0;
  int bestCount = 0;
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    int count = 0;
    // Two legends count as the same only if their swap state and all entries match. The bool adds
    // 0 or 1.
    for (const Legend& other : drawn) count += other.swapped == drawn[i].swapped && sameEntries(other, drawn[i]);
    // The strict comparison keeps the earliest legend on a tie.
    if (count > bestCount) {
      best = i;
      bestCount = count;
    }
  }
  return drawn.empty() ? Legend{} : drawn[best];
}

LegendDifference legendDifference(const Legend& shown, const FrameLegend& frame) {
  LegendDifference difference;
  difference.entries = changedEntries(shown, frame.drawn);
  // A swap between two arrows of one colour changes nothing to see.
  if (difference.entries.empty()) return difference;
  // The note says whether the swap state differs, whether flipping the swap alone would match
  // `shown`, or whether the frame's own values differ too.
  const bool swapDiffers = frame.drawn.swapped != shown.swapped;
  const char* swap = frame.drawn.swapped ? "highlighter swap (no lateral input)" : "arrows in their own colours";
  if (!swapDiffers)
    difference.note = "here: this frame's values";
  else if (sameEntries(shown, frame.otherSwap))
    difference.note = fmt::format("here: {}", swap);
  else
    difference.note = fmt::format("here: {} and this frame's values", swap);
  return difference;
}

std::optional<float> drawnLateralInput(const GameState& state) {
  // Outside freeplay, or without a camera or car, nothing is drawn, so there is no input that
  // could trigger the swap.
  if (!state.freeplay || !state.camera || !state.car) return std::nullopt;
  return state.car->input.Steer;
}

}  // namespace sandbox
