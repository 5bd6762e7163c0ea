#include "sandbox/render/legend.h"

namespace sandbox {
namespace {

// The ring's arcs when no custom colour is chosen: the plugin's fixed four, right, up, left, down.
const LinearColor kRingArcs[4] = {{255, 0, 0, 255}, {255, 255, 0, 255}, {0, 0, 255, 255}, {0, 255, 0, 255}};

bool isOn(const ConsoleVariables& cvars, const char* name) {
  const ConsoleVariable* var = cvars.find(name);
  return var != nullptr && ConsoleVariables::boolValue(*var);
}

LinearColor colorOf(const ConsoleVariables& cvars, const char* name) {
  const ConsoleVariable* var = cvars.find(name);
  return var != nullptr ? ConsoleVariables::colorValue(*var) : LinearColor{0, 0, 0, 0};
}

bool sameColor(const LinearColor& a, const LinearColor& b) {
  return a.R == b.R && a.G == b.G && a.B == b.B && a.A == b.A;
}

bool sameEntry(const LegendEntry& a, const LegendEntry& b) {
  if (a.name != b.name || a.on != b.on || a.colors.size() != b.colors.size()) return false;
  for (std::size_t i = 0; i < a.colors.size(); ++i)
    if (!sameColor(a.colors[i], b.colors[i])) return false;
  return true;
}

std::vector<LegendEntry> changedEntries(const Legend& base, const Legend& shown) {
  std::vector<LegendEntry> changed;
  for (std::size_t i = 0; i < shown.entries.size(); ++i)
    if (i >= base.entries.size() || !sameEntry(base.entries[i], shown.entries[i])) changed.push_back(shown.entries[i]);
  return changed;
}

}  // namespace

Legend guideLegend(const ConsoleVariables& cvars, std::optional<float> lateralInput) {
  Legend legend;
  legend.swapped = lateralInput && *lateralInput == 0.0f && isOn(cvars, "qdr_highlighter");
  // "2" is the rotation arrow, "1" the airroll arrow; the swap gives each the other's colours.
  const char* rotation[2] = {"qdr_ar2_l", "qdr_ar2_t"};
  const char* airroll[2] = {"qdr_ar1_l", "qdr_ar1_t"};
  const char** rotationDrawn = legend.swapped ? airroll : rotation;
  const char** airrollDrawn = legend.swapped ? rotation : airroll;
  const bool rotationOn = isOn(cvars, "qdr_ar2_enabled");
  const bool airrollOn = isOn(cvars, "qdr_ar1_enabled");
  legend.entries = {
      {"rotation arrow", {colorOf(cvars, rotationDrawn[0])}, rotationOn},
      {"rotation tip", {colorOf(cvars, rotationDrawn[1])}, rotationOn},
      {"airroll arrow", {colorOf(cvars, airrollDrawn[0])}, airrollOn},
      {"airroll tip", {colorOf(cvars, airrollDrawn[1])}, airrollOn},
  };
  LegendEntry ring{"ring", {}, isOn(cvars, "qdr_segmentenabled")};
  if (isOn(cvars, "qdr_segmentcustomcolor"))
    ring.colors = {colorOf(cvars, "qdr_segmentcustomcolorcolor")};
  else
    ring.colors.assign(std::begin(kRingArcs), std::end(kRingArcs));
  legend.entries.push_back(ring);
  legend.entries.push_back(
      {"segment line", {colorOf(cvars, "qdr_segmentLinecolor")}, isOn(cvars, "qdr_segmentlineenabled")});
  return legend;
}

LegendDifference legendDifference(const Legend& base, const ConsoleVariables& cvars,
                                  std::optional<float> lateralInput) {
  const Legend own = guideLegend(cvars);
  const Legend shown = guideLegend(cvars, lateralInput);
  const bool ownValues = !changedEntries(base, own).empty();
  LegendDifference difference;
  difference.entries = changedEntries(base, shown);
  if (shown.swapped && ownValues)
    difference.note = "here: highlighter swap (no lateral input) and this frame's values";
  else if (shown.swapped)
    difference.note = "here: highlighter swap (no lateral input)";
  else if (ownValues)
    difference.note = "here: this frame's values";
  return difference;
}

std::optional<float> drawnLateralInput(const GameState& state) {
  if (!state.freeplay || !state.camera || !state.car) return std::nullopt;
  return state.car->input.Steer;
}

}  // namespace sandbox
