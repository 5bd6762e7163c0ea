// Which colour belongs to which guide: typed entries built from the console values in force, which
// the overview sheet and the live window draw beside their pictures.
//
// The entries follow the plugin's own reading of its variables: each arrow's line and tip colour,
// the ring's four arcs (right, up, left and down of the car, lit by the stick's lean that way) or its
// one custom colour, and the segment line's colour; a guide whose switch is off is marked so. While
// the highlighter is on and the lateral input is exactly zero, the plugin draws each arrow in the
// other's colours: the entries then show the colours drawn, and the legend says it is swapped.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bakkesmod/wrappers/wrapperstructs.h"
#include "sandbox/core/console_variables.h"
#include "sandbox/core/game_state.h"

namespace sandbox {

struct LegendEntry {
  std::string name;                 // "rotation arrow", "ring", ...
  std::vector<LinearColor> colors;  // 0-255 per channel; one, or the ring's four arcs
  bool on = true;                   // the guide's switch
};

struct Legend {
  std::vector<LegendEntry> entries;  // arrows (line, then tip), ring, segment line
  bool swapped = false;              // the highlighter's swap is in force
};

// The legend for the values in `cvars`. `lateralInput`: the car's lateral input this frame; none
// when there is no car's frame to speak of (no swap is shown then).
Legend guideLegend(const ConsoleVariables& cvars, std::optional<float> lateralInput = std::nullopt);

// How one frame draws its guides otherwise than `base` (the legend of the values set up before the
// first frame) says: the highlighter's swap, the frame's own values, or both.
struct LegendDifference {
  std::string note;                  // one line on why; empty when the frame is drawn as `base` says
  std::vector<LegendEntry> entries;  // the entries drawn otherwise, as they are drawn, in order
};

LegendDifference legendDifference(const Legend& base, const ConsoleVariables& cvars, std::optional<float> lateralInput);

// The car's lateral input in a frame the plugin draws in (freeplay, a camera and a car); none otherwise.
std::optional<float> drawnLateralInput(const GameState& state);

}  // namespace sandbox
