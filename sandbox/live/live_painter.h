// Paints one live frame into a Dear ImGui draw list: the preview's scene (sky, ground, grid, the car's
// wire box) and then the lines the plugin drew on its canvas in that frame, anti-aliased.
//
// The scene follows the preview's scene painter (scene_painter.h: same colours, grid, car box and
// near cut); the plugin's lines follow its frame painter (frame_painter.h): colours 0-255 per channel
// clamped, opaque white until the first SetColor, a line without a width or thinner than 1 pixel
// drawn 1 pixel wide, canvas positions naming pixel centres, non-finite lines skipped.
#pragma once

#include <optional>
#include <vector>

#include "sandbox/host/call_records.h"
#include "sandbox/host/game_state.h"

struct ImDrawList;

namespace sandbox {

// One DrawLine call with the colour in force, in canvas pixels.
struct CanvasLine {
  Vector2F from;
  Vector2F to;
  std::optional<float> width;  // none: the host's line call without a width
  LinearColor color;           // 0-255 per channel
};

// The lines of frame `frame` among the recorded calls, in call order.
std::vector<CanvasLine> canvasLines(const std::vector<CallRecord>& calls, int frame);

// The canvas below the horizon as the frame's camera sees it: a convex polygon in canvas pixels,
// empty without a camera or when no ground is in view.
std::vector<Vector2F> groundArea(const GameState& state);

// Canvas rows from `top` to `bottom` (exclusive), across the whole width.
struct CanvasRows {
  int top = 0;
  int bottom = 0;
};
// The rows the ground area covers when it is a full-width band (the camera does not roll): a window
// can clear those rows to the ground's colour instead of painting the polygon, which costs a
// software renderer far less. Nothing when the area is any other shape.
std::optional<CanvasRows> fullWidthRows(const std::vector<Vector2F>& area, Vector2 canvas);

// The ground (unless `groundCleared`: the window cleared its rows already), the grid and the car
// box as the frame's camera sees them, over a canvas cleared to the sky's colour (kSkyColor);
// nothing without a camera.
void drawLiveScene(ImDrawList& list, const GameState& state, bool groundCleared);
// The plugin's lines over it.
void drawCanvasLines(ImDrawList& list, const std::vector<CanvasLine>& lines, Vector2 canvas);

}  // namespace sandbox
