// One frame as the preview and the live window draw it: plain typed records that a back end walks in
// order, built by one function from the game state, its camera and the frame's recorded canvas calls.
//
// A Scene is sky, then ground, then lines, painted in that order:
// - the sky fills the whole surface; the ground is the part below the horizon, the plane Z = 0 as
//   the camera sees it (a convex polygon, empty when no ground is in view or there is no camera);
// - the world's lines: a ground grid every kGridSpacing world units around the car (or the camera
//   without a car), and the car as a kCarLength x kCarWidth x kCarHeight wire box centred on its
//   location and turned by its Rotator, its front face bolder and a chevron on its roof pointing
//   forward. They are cut kNearDepth in front of the camera before they are projected (projection.h)
//   and end round;
// - the plugin's lines, in call order with the colour in force: colours 0-255 per channel, clamped,
//   opaque white until the frame's first SetColor; a line without a width, or thinner than 1 pixel, is
//   1 pixel wide; a line with a non-finite coordinate or width is skipped; they end flat.
//
// Positions are surface pixels: pixel column x covers [x, x + 1), so a canvas position, which names
// a pixel centre, lies at +0.5 here, and the surface's corners are (0, 0) and the canvas size. Lines
// are cut to a margin around the surface, so that far-off end points never reach a back end.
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
