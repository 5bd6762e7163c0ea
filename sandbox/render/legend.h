// Which colour belongs to which guide and what each shows, built from the console values as the
// plugin reads them (the highlighter's swap included), for the overview sheet and the live window.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bakkesmod/wrappers/wrapperstructs.h"
#include "sandbox/core/console_variables.h"
#include "sandbox/core/game_state.h"

namespace sandbox {

struct LegendSwatch {
  LinearColor color;       // 0-255 per channel; drawn opaque
  std::string caption;     // the part it colours ("line", "tip") or the arc's side ("right"); may be empty
  bool showValue = false;  // it looks like another colour of the legend: its value is written beside it
};

// A swatch's words: its caption, then its value when it carries one ("tip #0AD7FB", "#00FFFF").
std::string swatchText(const LegendSwatch& swatch);

struct LegendEntry {
  std::string name;     // "rotation arrow", "airroll arrow", "ring", "segment line"
  std::string meaning;  // what the guide shows
  std::vector<LegendSwatch> swatches;
  bool on = true;  // the guide's switch
};

// The entry's words before its swatches: "rotation arrow (the car's forward axis):", with "off" for
// a guide switched off; without `meaning` only the name.
std::string entryHeading(const LegendEntry& entry, bool meaning);

struct Legend {
  std::vector<LegendEntry> entries;  // rotation arrow, airroll arrow, ring, segment line
  bool swapped = false;              // the highlighter's swap is in force
};

// The line a legend shows above its entries while the highlighter's swap is in force.
inline constexpr const char* kSwappedNote = "arrows swapped: highlighter on, no lateral input";

// Whether two colours look alike side by side: a weighted distance of their channels (red and blue
// weighed by the pair's redness, the "redmean" approximation of perceived difference) below 100.
bool looksAlike(const LinearColor& a, const LinearColor& b);

// The legend for the values in `cvars`. `lateralInput`: the car's lateral input this frame; none
// when there is no car's frame to speak of (no swap is shown then).
Legend guideLegend(const ConsoleVariables& cvars, std::optional<float> lateralInput = std::nullopt);

// One frame's legend as drawn, and as it would be drawn with the highlighter's swap the other way:
// the pair tells a frame's own values from the swap.
struct FrameLegend {
  Legend drawn;
  Legend otherSwap;
};
FrameLegend frameLegend(const ConsoleVariables& cvars, std::optional<float> lateralInput);

// The legend most of `drawn` are (the first of them on a tie); an empty legend for none.
Legend mostDrawnLegend(const std::vector<Legend>& drawn);

// How one frame draws its guides otherwise than `shown` (the legend beside the whole picture) says:
// the highlighter's swap the other way, the frame's own values, or both.
struct LegendDifference {
  std::string note;                  // one line on why; empty when the frame is drawn as `shown` says
  std::vector<LegendEntry> entries;  // the entries drawn otherwise, as they are drawn, in order
};

LegendDifference legendDifference(const Legend& shown, const FrameLegend& frame);

// The car's lateral input in a frame the plugin draws in (freeplay, a camera and a car); none otherwise.
std::optional<float> drawnLateralInput(const GameState& state);

}  // namespace sandbox
