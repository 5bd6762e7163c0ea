// Painting a scene with Cairo: the plugin's recorded lines (colours, alpha, widths, pixel positions,
// skipped lines), line ends and the ground.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "bakkesmod/wrappers/canvaswrapper.h"
#include "sandbox/core/sandbox_host.h"
#include "sandbox/render/scene.h"
#include "sandbox/render/scene_painter.h"

namespace {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

class ScenePainterTest : public ::testing::Test {
 protected:
  static constexpr int kW = 100, kH = 100;

  void SetUp() override {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
    cr_ = cairo_create(surface_);
    cairo_set_source_rgb(cr_, 0, 0, 0);
    cairo_paint(cr_);
  }
  void TearDown() override {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }

  // The canvas handle the host gives a plugin, recording into frame `frame`.
  CanvasWrapper canvas(int frame) {
    host_.recorder().setFrame(frame);
    return CanvasWrapper(reinterpret_cast<std::uintptr_t>(&host_));
  }
  // Paints frame `frame`'s lines over a black sky (no camera: no ground, no world lines); returns
  // how many lines the scene kept.
  std::size_t paint(int frame) {
    sandbox::GameState state;
    state.canvasSize = Vector2{kW, kH};
    sandbox::Scene scene = sandbox::buildScene(state, host_.calls(), frame);
    scene.sky = sandbox::SceneColor{0, 0, 0};
    sandbox::paintScene(cr_, scene);
    return scene.lines.size();
  }
  void paint(const sandbox::Scene& scene) { sandbox::paintScene(cr_, scene); }

  Rgb pixel(int x, int y) {
    cairo_surface_flush(surface_);
    const unsigned char* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    const std::uint32_t v = reinterpret_cast<const std::uint32_t*>(row)[x];
    return Rgb{int((v >> 16) & 0xff), int((v >> 8) & 0xff), int(v & 0xff)};
  }

  sandbox::SandboxHost host_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
};

constexpr Rgb kBlack{0, 0, 0};

TEST_F(ScenePainterTest, LinesTakeTheirColourWidthAndPixels) {
  CanvasWrapper c = canvas(0);
  c.SetColor(LinearColor{255, 0, 0, 255});
  c.DrawLine(Vector2F{10, 20}, Vector2F{50, 20}, 3.0f);
  c.SetColor(LinearColor{0, 255, 0, 255});
  c.DrawLine(Vector2F{10, 40}, Vector2F{50, 40});        // the host's default width: 1 pixel
  c.DrawLine(Vector2F{70, 10}, Vector2F{70, 50}, 0.0f);  // below 1: still one pixel
  EXPECT_EQ(paint(0), 3u);

  struct Case {
    int x, y;
    Rgb want;
  };
  const Case cases[] = {
      {30, 19, {255, 0, 0}}, {30, 20, {255, 0, 0}}, {30, 21, {255, 0, 0}},  // 3 pixels wide about row 20
      {30, 18, kBlack},      {30, 22, kBlack},                              // and no wider
      {11, 20, {255, 0, 0}}, {49, 20, {255, 0, 0}},                         // from its start to its end
      {9, 20, kBlack},       {51, 20, kBlack},                              // flat ends at pixel centres
      {30, 40, {0, 255, 0}}, {30, 39, kBlack},      {30, 41, kBlack},       // exactly one pixel row
      {70, 30, {0, 255, 0}}, {69, 30, kBlack},      {71, 30, kBlack},      {90, 90, kBlack},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "pixel " << k.x << ", " << k.y);
    EXPECT_EQ(pixel(k.x, k.y), k.want);
  }
}

TEST_F(ScenePainterTest, AlphaBlendsAndChannelsAreClamped) {
  CanvasWrapper c = canvas(0);
  c.SetColor(LinearColor{0, 0, 255, 127.5f});
  c.DrawLine(Vector2F{10, 10}, Vector2F{50, 10}, 3.0f);
  c.SetColor(LinearColor{300, -20, 0, 400});
  c.DrawLine(Vector2F{10, 30}, Vector2F{50, 30}, 3.0f);
  c.SetColor(LinearColor{255, 255, 255, 0});  // a ring arc with no input: drawn, but invisible
  c.DrawLine(Vector2F{10, 50}, Vector2F{50, 50}, 3.0f);
  paint(0);
  const Rgb half = pixel(30, 10);
  EXPECT_EQ(half.r, 0);
  EXPECT_NEAR(half.b, 128, 1);
  EXPECT_EQ(pixel(30, 30), (Rgb{255, 0, 0}));
  EXPECT_EQ(pixel(30, 50), kBlack);
}

TEST_F(ScenePainterTest, OnlyTheFramesOwnFiniteLinesArePainted) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  {
    CanvasWrapper c = canvas(0);
    c.SetColor(LinearColor{255, 0, 0, 255});
    c.DrawLine(Vector2F{0, 5}, Vector2F{99, 5}, 1.0f);
  }
  CanvasWrapper c = canvas(1);
  c.DrawLine(Vector2F{10, 60}, Vector2F{50, 60}, 1.0f);  // before any SetColor of the frame: white
  c.SetColor(LinearColor{0, 255, 0, 255});
  c.DrawLine(Vector2F{nan, 20}, Vector2F{50, 20}, 3.0f);
  c.DrawLine(Vector2F{10, 25}, Vector2F{inf, 25}, 3.0f);
  c.DrawLine(Vector2F{10, 30}, Vector2F{50, 30}, nan);
  c.DrawLine(Vector2F{-1e7f, 80}, Vector2F{1e7f, 80}, 1.0f);     // far off both sides: cut to the canvas
  c.DrawLine(Vector2F{-500, -500}, Vector2F{-400, -450}, 5.0f);  // wholly off the canvas
  EXPECT_EQ(paint(1), 2u);
  EXPECT_EQ(pixel(50, 5), kBlack);
  EXPECT_EQ(pixel(30, 60), (Rgb{255, 255, 255}));
  EXPECT_EQ(pixel(30, 20), kBlack);
  EXPECT_EQ(pixel(30, 25), kBlack);
  EXPECT_EQ(pixel(30, 30), kBlack);
  EXPECT_EQ(pixel(0, 80), (Rgb{0, 255, 0}));
  EXPECT_EQ(pixel(99, 80), (Rgb{0, 255, 0}));
}

// Lines of the world end round (past their end points by half their width), the plugin's flat.
TEST_F(ScenePainterTest, LinesEndAsTheSceneSays) {
  sandbox::Scene scene;
  scene.size = Vector2{kW, kH};
  scene.sky = sandbox::SceneColor{0, 0, 0};
  const sandbox::SceneColor white{1, 1, 1};
  scene.lines.push_back({{20.5, 20.5}, {60.5, 20.5}, white, 5.0, sandbox::LineEnds::Round});
  scene.lines.push_back({{20.5, 60.5}, {60.5, 60.5}, white, 5.0, sandbox::LineEnds::Flat});
  paint(scene);
  EXPECT_EQ(pixel(19, 20), (Rgb{255, 255, 255}));  // within the round cap
  EXPECT_EQ(pixel(61, 20), (Rgb{255, 255, 255}));
  EXPECT_EQ(pixel(19, 60), kBlack);  // nothing past a flat end
  EXPECT_EQ(pixel(61, 60), kBlack);
  EXPECT_EQ(pixel(40, 60), (Rgb{255, 255, 255}));
}

TEST_F(ScenePainterTest, GroundFillsItsPolygonOverTheSky) {
  sandbox::Scene scene;
  scene.size = Vector2{kW, kH};
  scene.sky = sandbox::SceneColor{0, 0, 1};
  scene.groundColor = sandbox::SceneColor{0, 1, 0};
  scene.ground = {{0, 40}, {100, 60}, {100, 100}, {0, 100}};  // the horizon falls to the right
  paint(scene);
  const Rgb sky{0, 0, 255}, ground{0, 255, 0};
  EXPECT_EQ(pixel(5, 5), sky);
  EXPECT_EQ(pixel(5, 45), ground);
  EXPECT_EQ(pixel(95, 45), sky);
  EXPECT_EQ(pixel(95, 65), ground);
}

}  // namespace
