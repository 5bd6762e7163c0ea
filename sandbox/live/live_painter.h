// Draws a Scene (sandbox/render/scene.h) into a Dear ImGui draw list for the live window, and the
// guides' legend (sandbox/render/legend.h) into an ImGui window; colours are rounded to 8 bits.
#pragma once

#include <optional>

#include "sandbox/core/console_variables.h"
#include "sandbox/core/game_state.h"
#include "sandbox/render/legend.h"
#include "sandbox/render/scene.h"

struct ImDrawList;

namespace sandbox {

// Canvas rows from `top` to `bottom` (exclusive), across the whole width.
struct CanvasRows {
  int top = 0;
  int bottom = 0;
};
// The rows the scene's ground covers when it is a full-width band (the camera does not roll): a window
// can clear those rows to the ground's colour instead of filling the polygon, which costs a software
// renderer far less. Nothing when the ground is any other shape; no rows when there is none.
std::optional<CanvasRows> fullWidthRows(const Scene& scene);

// The ground (unless `groundCleared`: the window cleared its rows already) and the lines.
void drawScene(ImDrawList& list, const Scene& scene, bool groundCleared);

// The legend of the guides as `shown` draws them with the values in `cvars`, one entry a row wrapped
// within `width` pixels, in the current ImGui window; a line above it while the highlighter's swap
// is in force.
void drawGuideLegend(const ConsoleVariables& cvars, const GameState& shown, float width);

}  // namespace sandbox
