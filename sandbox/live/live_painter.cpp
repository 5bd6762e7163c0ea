#include "sandbox/live/live_painter.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "sandbox/host/projection.h"
#include "sandbox/render/frame_painter.h"
#include "sandbox/render/scene_painter.h"

namespace sandbox {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Point3 {
  double x, y, z;
};

Point3 operator+(Point3 a, Point3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Point3 operator-(Point3 a, Point3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point3 operator*(double k, Point3 a) { return {k * a.x, k * a.y, k * a.z}; }
double dot(Point3 a, const double b[3]) { return a.x * b[0] + a.y * b[1] + a.z * b[2]; }
Point3 fromArray(const double a[3]) { return {a[0], a[1], a[2]}; }

ImU32 rgba(double r, double g, double b, double a) {
  auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
  return IM_COL32(byte(r), byte(g), byte(b), byte(a));
}

// One world line as the camera sees it, cut at the near depth first so that nothing behind the
// camera is mirrored onto the canvas.
class WorldPen {
 public:
  WorldPen(ImDrawList& list, const CameraState& camera, Vector2 canvas)
      : list_(list), camera_(camera), canvas_(canvas), frame_(cameraFrame(camera.rotation)) {}

  void line(Point3 a, Point3 b, ImU32 color, float width) {
    const Point3 eye{camera_.location.X, camera_.location.Y, camera_.location.Z};
    const double da = dot(a - eye, frame_.forward);
    const double db = dot(b - eye, frame_.forward);
    if (da < kNearDepth && db < kNearDepth) return;
    if (da < kNearDepth) a = a + ((kNearDepth - da) / (db - da)) * (b - a);
    if (db < kNearDepth) b = b + ((kNearDepth - db) / (da - db)) * (a - b);
    const Vector2F pa = projectPoint(camera_, canvas_, Vector{float(a.x), float(a.y), float(a.z)});
    const Vector2F pb = projectPoint(camera_, canvas_, Vector{float(b.x), float(b.y), float(b.z)});
    CanvasSegment s{pa.X, pa.Y, pb.X, pb.Y};
    if (!clipToRect(s, -16.0, -16.0, canvas_.X + 16.0, canvas_.Y + 16.0)) return;
    list_.AddLine(ImVec2(float(s.x0 + 0.5), float(s.y0 + 0.5)), ImVec2(float(s.x1 + 0.5), float(s.y1 + 0.5)), color,
                  width);
  }

  const CameraFrame& frame() const { return frame_; }

 private:
  ImDrawList& list_;
  CameraState camera_;
  Vector2 canvas_;
  CameraFrame frame_;
};

// The ground below the horizon: the canvas rectangle cut by the horizon's straight line (see the
// preview's scene painter for the derivation).
std::vector<Vector2F> groundPolygon(const CameraState& camera, Vector2 canvas) {
  const CameraFrame f = cameraFrame(camera.rotation);
  const double w = canvas.X, h = canvas.Y;
  const double fov = std::clamp(double(camera.fov), 1e-3, 179.999);
  const double focal = (w / 2.0) / std::tan(fov * kPi / 360.0);
  const double side = camera.location.Z >= 0 ? 1.0 : -1.0;
  auto down = [&](double x, double y) {
    return side * (f.forward[2] * focal + f.right[2] * (x - w / 2) - f.up[2] * (y - h / 2));
  };
  const double corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  std::vector<Vector2F> polygon;
  for (int i = 0; i < 4; ++i) {
    const double* p = corners[i];
    const double* q = corners[(i + 1) % 4];
    const double zp = down(p[0], p[1]);
    const double zq = down(q[0], q[1]);
    if (zp < 0) polygon.push_back(Vector2F{float(p[0]), float(p[1])});
    if ((zp < 0) != (zq < 0)) {
      const double t = zp / (zp - zq);
      polygon.push_back(Vector2F{float(p[0] + t * (q[0] - p[0])), float(p[1] + t * (q[1] - p[1]))});
    }
  }
  if (polygon.size() < 3) polygon.clear();
  return polygon;
}

void drawGrid(WorldPen& pen, Vector centre) {
  const double cx = std::round(centre.X / kGridSpacing) * kGridSpacing;
  const double cy = std::round(centre.Y / kGridSpacing) * kGridSpacing;
  const double reach = kGridHalfCount * kGridSpacing;
  const ImU32 color = rgba(0.62, 0.72, 0.62, 0.35);
  for (int k = -kGridHalfCount; k <= kGridHalfCount; ++k) {
    const double x = cx + k * kGridSpacing;
    const double y = cy + k * kGridSpacing;
    pen.line({x, cy - reach, 0}, {x, cy + reach, 0}, color, 1.0f);
    pen.line({cx - reach, y, 0}, {cx + reach, y, 0}, color, 1.0f);
  }
}

void drawCar(WorldPen& pen, const CarState& car) {
  const CameraFrame axes = cameraFrame(car.rotation);
  const Point3 centre{car.location.X, car.location.Y, car.location.Z};
  const Point3 fx = (kCarLength / 2) * fromArray(axes.forward);
  const Point3 fy = (kCarWidth / 2) * fromArray(axes.right);
  const Point3 fz = (kCarHeight / 2) * fromArray(axes.up);
  auto corner = [&](int sx, int sy, int sz) { return centre + double(sx) * fx + double(sy) * fy + double(sz) * fz; };
  const ImU32 body = rgba(0.70, 0.72, 0.76, 0.7);
  for (int a = -1; a <= 1; a += 2)
    for (int b = -1; b <= 1; b += 2) {
      pen.line(corner(-1, a, b), corner(1, a, b), body, 1.0f);  // along the car
      pen.line(corner(a, -1, b), corner(a, 1, b), body, 1.0f);  // across
      pen.line(corner(a, b, -1), corner(a, b, 1), body, 1.0f);  // up
    }
  // The nose: the front face bolder and brighter, and a chevron on the roof pointing forward.
  const ImU32 nose = rgba(0.95, 0.95, 0.95, 0.85);
  pen.line(corner(1, -1, -1), corner(1, 1, -1), nose, 2.0f);
  pen.line(corner(1, 1, -1), corner(1, 1, 1), nose, 2.0f);
  pen.line(corner(1, 1, 1), corner(1, -1, 1), nose, 2.0f);
  pen.line(corner(1, -1, 1), corner(1, -1, -1), nose, 2.0f);
  const Point3 tip = centre + 0.8 * fx + fz;
  pen.line(centre - 0.2 * fx + 0.7 * fy + fz, tip, nose, 2.0f);
  pen.line(centre - 0.2 * fx - 0.7 * fy + fz, tip, nose, 2.0f);
}

}  // namespace

std::vector<CanvasLine> canvasLines(const std::vector<CallRecord>& calls, int frame) {
  std::vector<CanvasLine> lines;
  LinearColor color{255.0f, 255.0f, 255.0f, 255.0f};
  for (const CallRecord& record : calls) {
    if (record.frame != frame) continue;
    if (const auto* set = callAs<SetColor>(record))
      color = set->color;
    else if (const auto* draw = callAs<DrawLine>(record))
      lines.push_back(CanvasLine{draw->from, draw->to, draw->width, color});
  }
  return lines;
}

std::vector<Vector2F> groundArea(const GameState& state) {
  if (!state.camera) return {};
  return groundPolygon(*state.camera, state.canvasSize);
}

std::optional<CanvasRows> fullWidthRows(const std::vector<Vector2F>& area, Vector2 canvas) {
  if (area.empty()) return CanvasRows{0, 0};
  float top = area[0].Y, bottom = area[0].Y;
  for (const Vector2F& p : area) {
    if (p.X != 0.0f && p.X != float(canvas.X)) return std::nullopt;
    top = std::min(top, p.Y);
    bottom = std::max(bottom, p.Y);
  }
  // A band is a rectangle: every corner on its top or bottom edge.
  for (const Vector2F& p : area)
    if (p.Y != top && p.Y != bottom) return std::nullopt;
  if (area.size() != 4) return std::nullopt;
  return CanvasRows{int(std::lround(top)), int(std::lround(bottom))};
}

void drawLiveScene(ImDrawList& list, const GameState& state, bool groundCleared) {
  const Vector2 canvas = state.canvasSize;
  if (!state.camera) return;
  WorldPen pen(list, *state.camera, canvas);
  if (!groundCleared) {
    const std::vector<Vector2F> area = groundArea(state);
    std::vector<ImVec2> polygon;
    for (const Vector2F& p : area) polygon.emplace_back(p.X, p.Y);
    if (!polygon.empty())
      list.AddConvexPolyFilled(polygon.data(), int(polygon.size()),
                               rgba(kGroundColor.r, kGroundColor.g, kGroundColor.b, 1.0));
  }
  drawGrid(pen, state.car ? state.car->location : state.camera->location);
  if (state.car) drawCar(pen, *state.car);
}

void drawCanvasLines(ImDrawList& list, const std::vector<CanvasLine>& lines, Vector2 canvas) {
  // Lines far outside the canvas are cut at this margin (pixels), wider than any line.
  const double margin = 64.0;
  for (const CanvasLine& line : lines) {
    if (line.width && !std::isfinite(*line.width)) continue;
    CanvasSegment s{line.from.X, line.from.Y, line.to.X, line.to.Y};
    if (!clipToRect(s, -margin, -margin, canvas.X + margin, canvas.Y + margin)) continue;
    auto unit = [](float v) { return std::isnan(v) ? 0.0 : std::clamp(double(v), 0.0, 255.0) / 255.0; };
    const ImU32 color = rgba(unit(line.color.R), unit(line.color.G), unit(line.color.B), unit(line.color.A));
    list.AddLine(ImVec2(float(s.x0 + 0.5), float(s.y0 + 0.5)), ImVec2(float(s.x1 + 0.5), float(s.y1 + 0.5)), color,
                 std::max(1.0f, line.width.value_or(1.0f)));
  }
}

}  // namespace sandbox
