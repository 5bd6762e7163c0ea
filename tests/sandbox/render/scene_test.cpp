// Building a frame's scene: the plugin's lines as the host's canvas takes them (widths, colours,
// skipped lines, pixel centres) and the world's lines and ground as the camera sees them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "bakkesmod/wrappers/canvaswrapper.h"
#include "sandbox/core/sandbox_host.h"
#include "sandbox/render/scene.h"
#include "sandbox/world/chase_camera.h"

namespace {

using sandbox::LineEnds;
using sandbox::SceneLine;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One DrawLine after one SetColor, in frame 0 on a 200 x 100 canvas without a camera; the scene's
// lines are then the plugin's only.
std::vector<SceneLine> sceneOf(LinearColor color, Vector2F from, Vector2F to, std::optional<float> width) {
  sandbox::SandboxHost host;
  host.recorder().setFrame(0);
  CanvasWrapper canvas(reinterpret_cast<std::uintptr_t>(&host));
  canvas.SetColor(color);
  if (width)
    canvas.DrawLine(from, to, *width);
  else
    canvas.DrawLine(from, to);
  sandbox::GameState state;
  state.canvasSize = Vector2{200, 100};
  return sandbox::buildScene(state, host.calls(), 0).lines;
}

TEST(Scene, PluginLinesKeepColourAndWidthAtPixelCentres) {
  const LinearColor red{255, 0, 0, 255};
  struct Case {
    const char* label;
    LinearColor color;
    std::optional<float> width;
    double r, g, b, a;  // 0-1
    double wantWidth;   // pixels
  };
  const Case cases[] = {
      {"no width: the host's 1-pixel line", red, std::nullopt, 1, 0, 0, 1, 1.0},
      {"below 1: drawn 1 pixel wide", red, 0.25f, 1, 0, 0, 1, 1.0},
      {"a width is kept", red, 3.5f, 1, 0, 0, 1, 3.5},
      {"half alpha", {0, 0, 255, 127.5f}, 2.0f, 0, 0, 1, 0.5, 2.0},
      {"channels clamped, NaN as 0", {300, -20, kNan, 400}, 1.0f, 1, 0, 0, 1, 1.0},
      {"transparent is still a line", {255, 255, 255, 0}, 1.0f, 1, 1, 1, 0, 1.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    const auto lines = sceneOf(k.color, Vector2F{10, 20}, Vector2F{50, 30}, k.width);
    ASSERT_EQ(lines.size(), 1u);
    const SceneLine& line = lines[0];
    EXPECT_DOUBLE_EQ(line.color.r, k.r);
    EXPECT_DOUBLE_EQ(line.color.g, k.g);
    EXPECT_DOUBLE_EQ(line.color.b, k.b);
    EXPECT_DOUBLE_EQ(line.color.a, k.a);
    EXPECT_DOUBLE_EQ(line.width, k.wantWidth);
    EXPECT_EQ(line.ends, LineEnds::Flat);
    EXPECT_DOUBLE_EQ(line.from.x, 10.5);  // canvas positions name pixel centres
    EXPECT_DOUBLE_EQ(line.from.y, 20.5);
    EXPECT_DOUBLE_EQ(line.to.x, 50.5);
    EXPECT_DOUBLE_EQ(line.to.y, 30.5);
  }
}

TEST(Scene, PluginLinesThatCannotBeDrawnAreSkippedAndFarOnesCut) {
  const LinearColor white{255, 255, 255, 255};
  struct Case {
    const char* label;
    Vector2F from, to;
    std::optional<float> width;
    std::size_t count;
  };
  const Case cases[] = {
      {"NaN coordinate", {kNan, 20}, {50, 20}, 1.0f, 0},
      {"infinite coordinate", {10, 20}, {kInf, 20}, 1.0f, 0},
      {"NaN width", {10, 20}, {50, 20}, kNan, 0},
      {"infinite width", {10, 20}, {50, 20}, kInf, 0},
      {"wholly off the canvas, past the margin", {-500, -500}, {-400, -450}, 5.0f, 0},
      {"off the canvas but within the margin", {-30, 50}, {-20, 50}, 1.0f, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    EXPECT_EQ(sceneOf(white, k.from, k.to, k.width).size(), k.count);
  }
  // Far off both sides: cut 64 pixels outside the canvas.
  const auto cut = sceneOf(white, Vector2F{-1e7f, 80}, Vector2F{1e7f, 80}, 1.0f);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_DOUBLE_EQ(cut[0].from.x, -64 + 0.5);
  EXPECT_DOUBLE_EQ(cut[0].to.x, 200 + 64 + 0.5);
}

TEST(Scene, OnlyTheFramesOwnCallsWithWhiteUntilTheFirstSetColor) {
  sandbox::SandboxHost host;
  CanvasWrapper canvas(reinterpret_cast<std::uintptr_t>(&host));
  host.recorder().setFrame(0);
  canvas.SetColor(LinearColor{255, 0, 0, 255});
  canvas.DrawLine(Vector2F{0, 5}, Vector2F{99, 5});
  host.recorder().setFrame(1);
  canvas.DrawLine(Vector2F{0, 6}, Vector2F{99, 6});
  const auto lines = sandbox::canvasLines(host.calls(), 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].from.Y, 6.0f);
  EXPECT_EQ(lines[0].color.R, 255.0f);
  EXPECT_EQ(lines[0].color.G, 255.0f);
  EXPECT_EQ(lines[0].color.A, 255.0f);
}

// The world as the chase camera sees it: ground below the horizon, the grid and the car box first
// (round ends), the plugin's lines after them; the car's nose in its bold colour.
TEST(Scene, WorldLinesComeFirstAndTheCarShowsItsNose) {
  sandbox::SandboxHost host;
  host.recorder().setFrame(0);
  CanvasWrapper(reinterpret_cast<std::uintptr_t>(&host)).DrawLine(Vector2F{1, 1}, Vector2F{2, 2});
  sandbox::GameState state;
  state.canvasSize = Vector2{640, 360};
  state.camera = sandbox::ChaseCamera::follow(Vector{0, 0, 200}, 0);
  state.car = sandbox::CarState{};
  state.car->location = Vector{0, 0, 200};
  const sandbox::Scene scene = sandbox::buildScene(state, host.calls(), 0);
  EXPECT_EQ(scene.ground.size(), 4u);  // no roll: a band across the canvas
  ASSERT_GT(scene.lines.size(), 20u);
  EXPECT_EQ(scene.lines.back().ends, LineEnds::Flat);
  int nose = 0;
  for (std::size_t i = 0; i + 1 < scene.lines.size(); ++i) {
    EXPECT_EQ(scene.lines[i].ends, LineEnds::Round);
    if (scene.lines[i].width == 2.0 && scene.lines[i].color.a == sandbox::kCarNoseColor.a) ++nose;
  }
  EXPECT_EQ(nose, 6);  // the front face's four edges and the roof chevron's two

  // The car behind the camera: cut at the near depth, nothing of it drawn.
  state.car->location = Vector{-1000, 0, 200};
  const sandbox::Scene behind = sandbox::buildScene(state, {}, 0);
  for (const SceneLine& line : behind.lines) EXPECT_NE(line.color.a, sandbox::kCarNoseColor.a);

  // No camera: sky alone.
  state.camera.reset();
  const sandbox::Scene blind = sandbox::buildScene(state, {}, 0);
  EXPECT_TRUE(blind.ground.empty());
  EXPECT_TRUE(blind.lines.empty());
}

}  // namespace
