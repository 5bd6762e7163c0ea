// One frame as the preview and the live window draw it, built once so that both back ends paint the
// same thing: sky, the ground below the horizon, the world's lines (a grid around the car, the car as
// a wire box with a bold nose, cut at kNearDepth before projection, round ends), then the plugin's
// lines in call order (colour clamped 0-255, white before the first SetColor, at least 1 pixel wide,
// non-finite ones skipped, flat ends). Positions are surface pixels, a canvas position at +0.5.
#pragma once

#include <optional>
#include <vector>

#include "sandbox/core/call_records.h"
#include "sandbox/core/game_state.h"

namespace sandbox {

struct SceneColor {
  double r, g, b;  // 0-1
  double a = 1.0;  // 0 transparent, 1 opaque
};

inline constexpr SceneColor kSkyColor{30 / 255.0, 36 / 255.0, 48 / 255.0};
inline constexpr SceneColor kGroundColor{38 / 255.0, 50 / 255.0, 40 / 255.0};
inline constexpr SceneColor kGridColor{0.62, 0.72, 0.62, 0.35};
inline constexpr SceneColor kCarBodyColor{0.70, 0.72, 0.76, 0.7};
inline constexpr SceneColor kCarNoseColor{0.95, 0.95, 0.95, 0.85};
inline constexpr double kGridSpacing = 256.0;  // world units
inline constexpr int kGridHalfCount = 20;      // grid lines each side of the car
inline constexpr double kCarLength = 118.0;    // world units, along the car's X (nose)
inline constexpr double kCarWidth = 84.0;      // along its Y
inline constexpr double kCarHeight = 36.0;     // along its Z
inline constexpr double kNearDepth = 1.0;      // world units

struct ScenePoint {
  double x, y;  // surface pixels
};

enum class LineEnds { Round, Flat };

struct SceneLine {
  ScenePoint from, to;
  SceneColor color;
  double width;  // pixels, at least 1
  LineEnds ends;
};

struct Scene {
  Vector2 size{};  // pixels
  SceneColor sky = kSkyColor;
  SceneColor groundColor = kGroundColor;
  std::vector<ScenePoint> ground;  // convex, in order around it; empty: no ground in view
  std::vector<SceneLine> lines;    // in painting order: the world's, then the plugin's
};

// One DrawLine call with the colour in force, as the plugin made it (canvas pixels, unchecked).
struct CanvasLine {
  Vector2F from;
  Vector2F to;
  std::optional<float> width;  // none: the host's line call without a width
  LinearColor color;           // 0-255 per channel
};

// The lines of frame `frame` among the recorded calls, in call order; other calls are ignored.
std::vector<CanvasLine> canvasLines(const std::vector<CallRecord>& calls, int frame);

// The frame as `state` shows it (canvas size, camera, car) with the plugin's lines of frame `frame`.
Scene buildScene(const GameState& state, const std::vector<CallRecord>& calls, int frame);

}  // namespace sandbox
