#include "sandbox/render/scene.h"

#include <algorithm>
#include <cmath>

#include "sandbox/core/projection.h"
#include "sandbox/core/vec3.h"

namespace sandbox {
namespace {

// The world's lines are cut this far (pixels) outside the canvas, the plugin's further out: wider
// than any line, so that no cut end shows.
constexpr double kWorldMargin = 16.0;
constexpr double kPluginMargin = 64.0;

struct CanvasSegment {
  double x0, y0, x1, y1;  // canvas pixels
};

// Cuts `s` to the rectangle [left, right] x [top, bottom] (Liang-Barsky). Returns false when no part
// of it lies inside or a coordinate is not finite.
bool clipToRect(CanvasSegment& s, double left, double top, double right, double bottom) {
  if (!std::isfinite(s.x0) || !std::isfinite(s.y0) || !std::isfinite(s.x1) || !std::isfinite(s.y1)) return false;
  const double dx = s.x1 - s.x0;
  const double dy = s.y1 - s.y0;
  double t0 = 0.0;
  double t1 = 1.0;
  // Each edge as p * t <= q.
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {s.x0 - left, right - s.x0, s.y0 - top, bottom - s.y0};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0.0) {
      if (t > t1) return false;
      if (t > t0) t0 = t;
    } else {
      if (t < t0) return false;
      if (t < t1) t1 = t;
    }
  }
  const double x0 = s.x0, y0 = s.y0;
  s = CanvasSegment{x0 + t0 * dx, y0 + t0 * dy, x0 + t1 * dx, y0 + t1 * dy};
  return true;
}

// Adds `s` cut to `margin` pixels around the canvas, at pixel centres; false when nothing is left.
bool addLine(Scene& scene, CanvasSegment s, double margin, SceneColor color, double width, LineEnds ends) {
  if (!clipToRect(s, -margin, -margin, scene.size.X + margin, scene.size.Y + margin)) return false;
  scene.lines.push_back(SceneLine{{s.x0 + 0.5, s.y0 + 0.5}, {s.x1 + 0.5, s.y1 + 0.5}, color, width, ends});
  return true;
}

// World lines as the camera sees them, cut at the near depth first so that nothing behind the camera
// is mirrored onto the canvas.
class WorldPen {
 public:
  WorldPen(Scene& scene, const CameraState& camera)
      : scene_(scene), camera_(camera), frame_(cameraFrame(camera.rotation)) {}

  void line(Vec3 a, Vec3 b, SceneColor color, double width) {
    const Vec3 eye = toVec3(camera_.location);
    const double da = dot(a - eye, frame_.forward);
    const double db = dot(b - eye, frame_.forward);
    if (da < kNearDepth && db < kNearDepth) return;
    if (da < kNearDepth) a = a + ((kNearDepth - da) / (db - da)) * (b - a);
    if (db < kNearDepth) b = b + ((kNearDepth - db) / (da - db)) * (a - b);
    const Vector2F pa = projectPoint(camera_, scene_.size, toVector(a));
    const Vector2F pb = projectPoint(camera_, scene_.size, toVector(b));
    addLine(scene_, CanvasSegment{pa.X, pa.Y, pb.X, pb.Y}, kWorldMargin, color, width, LineEnds::Round);
  }

  const CameraFrame& frame() const { return frame_; }

 private:
  Scene& scene_;
  CameraState camera_;
  CameraFrame frame_;
};

// The ground below the horizon. A canvas pixel (x, y) looks along
// forward * focal + right * (x - W/2) - up * (y - H/2); it sees ground where that ray points down,
// a condition linear in x and y, so the ground is the canvas rectangle cut by one straight line.
std::vector<ScenePoint> groundPolygon(const CameraState& camera, Vector2 canvas, const CameraFrame& f) {
  const double w = canvas.X, h = canvas.Y;
  const double focal = focalLength(camera, w);
  // Seen from below (camera under the plane) the ground is where rays point up.
  const double side = camera.location.Z >= 0 ? 1.0 : -1.0;
  auto down = [&](double x, double y) {
    return side * (f.forward.z * focal + f.right.z * (x - w / 2) - f.up.z * (y - h / 2));
  };
  const double corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  std::vector<ScenePoint> polygon;
  for (int i = 0; i < 4; ++i) {
    const double* p = corners[i];
    const double* q = corners[(i + 1) % 4];
    const double zp = down(p[0], p[1]);
    const double zq = down(q[0], q[1]);
    if (zp < 0) polygon.push_back({p[0], p[1]});
    if ((zp < 0) != (zq < 0)) {
      const double t = zp / (zp - zq);
      polygon.push_back({p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1])});
    }
  }
  if (polygon.size() < 3) polygon.clear();
  return polygon;
}

void addGrid(WorldPen& pen, Vector centre) {
  const double cx = std::round(centre.X / kGridSpacing) * kGridSpacing;
  const double cy = std::round(centre.Y / kGridSpacing) * kGridSpacing;
  const double reach = kGridHalfCount * kGridSpacing;
  for (int k = -kGridHalfCount; k <= kGridHalfCount; ++k) {
    const double x = cx + k * kGridSpacing;
    const double y = cy + k * kGridSpacing;
    pen.line({x, cy - reach, 0}, {x, cy + reach, 0}, kGridColor, 1.0);
    pen.line({cx - reach, y, 0}, {cx + reach, y, 0}, kGridColor, 1.0);
  }
}

void addCar(WorldPen& pen, const CarState& car) {
  const CameraFrame axes = cameraFrame(car.rotation);
  const Vec3 centre = toVec3(car.location);
  const Vec3 fx = (kCarLength / 2) * axes.forward;
  const Vec3 fy = (kCarWidth / 2) * axes.right;
  const Vec3 fz = (kCarHeight / 2) * axes.up;
  auto corner = [&](int sx, int sy, int sz) { return centre + double(sx) * fx + double(sy) * fy + double(sz) * fz; };
  for (int a = -1; a <= 1; a += 2)
    for (int b = -1; b <= 1; b += 2) {
      pen.line(corner(-1, a, b), corner(1, a, b), kCarBodyColor, 1.0);  // along the car
      pen.line(corner(a, -1, b), corner(a, 1, b), kCarBodyColor, 1.0);  // across
      pen.line(corner(a, b, -1), corner(a, b, 1), kCarBodyColor, 1.0);  // up
    }
  // The nose: the front face bolder and brighter, and a chevron on the roof pointing forward.
  pen.line(corner(1, -1, -1), corner(1, 1, -1), kCarNoseColor, 2.0);
  pen.line(corner(1, 1, -1), corner(1, 1, 1), kCarNoseColor, 2.0);
  pen.line(corner(1, 1, 1), corner(1, -1, 1), kCarNoseColor, 2.0);
  pen.line(corner(1, -1, 1), corner(1, -1, -1), kCarNoseColor, 2.0);
  const Vec3 tip = centre + 0.8 * fx + fz;
  pen.line(centre - 0.2 * fx + 0.7 * fy + fz, tip, kCarNoseColor, 2.0);
  pen.line(centre - 0.2 * fx - 0.7 * fy + fz, tip, kCarNoseColor, 2.0);
}

// A colour channel on the 0-1 scale; NaN counts as 0.
double channel(float value) {
  if (std::isnan(value)) return 0.0;
  return std::clamp(static_cast<double>(value), 0.0, 255.0) / 255.0;
}

void addPluginLine(Scene& scene, const CanvasLine& line) {
  if (line.width && !std::isfinite(*line.width)) return;
  const SceneColor color{channel(line.color.R), channel(line.color.G), channel(line.color.B), channel(line.color.A)};
  addLine(scene, CanvasSegment{line.from.X, line.from.Y, line.to.X, line.to.Y}, kPluginMargin, color,
          std::max(1.0, double(line.width.value_or(1.0f))), LineEnds::Flat);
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

Scene buildScene(const GameState& state, const std::vector<CallRecord>& calls, int frame) {
  Scene scene;
  scene.size = state.canvasSize;
  if (state.camera) {
    WorldPen pen(scene, *state.camera);
    scene.ground = groundPolygon(*state.camera, scene.size, pen.frame());
    addGrid(pen, state.car ? state.car->location : state.camera->location);
    if (state.car) addCar(pen, *state.car);
  }
  for (const CanvasLine& line : canvasLines(calls, frame)) addPluginLine(scene, line);
  return scene;
}

}  // namespace sandbox
