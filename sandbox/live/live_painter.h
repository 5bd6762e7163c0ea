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

#include "game_state.h"
#include "recorder.h"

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
std::vector<CanvasLine> canvasLines(const std::vector<TraceJson>& calls, int frame);

// Ground and grid as the frame's camera sees them, and the car box, over a canvas already cleared to
// the sky's colour (kSkyColor); nothing without a camera.
void drawLiveScene(ImDrawList& list, const GameState& state);
// The plugin's lines over it.
void drawCanvasLines(ImDrawList& list, const std::vector<CanvasLine>& lines, Vector2 canvas);

}  // namespace sandbox
