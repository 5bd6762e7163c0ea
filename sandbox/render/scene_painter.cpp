#include "sandbox/render/scene_painter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "sandbox/host/projection.h"
#include "sandbox/render/frame_painter.h"

namespace sandbox {
namespace {

struct Point3 {
  double x, y, z;
};

Point3 operator+(Point3 a, Point3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Point3 operator-(Point3 a, Point3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point3 operator*(double k, Point3 a) { return {k * a.x, k * a.y, k * a.z}; }
double dot(Point3 a, const double b[3]) { return a.x * b[0] + a.y * b[1] + a.z * b[2]; }
Point3 fromArray(const double a[3]) { return {a[0], a[1], a[2]}; }

// Draws one world line as the camera sees it, cut at the near depth first so that nothing behind the
// camera is mirrored onto the canvas.
class WorldPen {
 public:
  WorldPen(cairo_t* cr, const CameraState& camera, Vector2 canvas)
      : cr_(cr), camera_(camera), canvas_(canvas), frame_(cameraFrame(camera.rotation)) {}

  void line(Point3 a, Point3 b) {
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
    cairo_move_to(cr_, s.x0 + 0.5, s.y0 + 0.5);
    cairo_line_to(cr_, s.x1 + 0.5, s.y1 + 0.5);
    cairo_stroke(cr_);
  }

  const CameraFrame& frame() const { return frame_; }

 private:
  cairo_t* cr_;
  CameraState camera_;
  Vector2 canvas_;
  CameraFrame frame_;
};

void fill(cairo_t* cr, SceneColor c) {
  cairo_set_source_rgb(cr, c.r, c.g, c.b);
  cairo_paint(cr);
}

// The ground below the horizon. A canvas pixel (x, y) looks along
// forward * focal + right * (x - W/2) - up * (y - H/2); it sees ground where that ray points down,
// a condition linear in x and y, so the ground is the canvas rectangle cut by one straight line.
void paintGround(cairo_t* cr, const CameraState& camera, Vector2 canvas, const CameraFrame& f) {
  const double w = canvas.X, h = canvas.Y;
  const double fov = std::clamp(double(camera.fov), 1e-3, 179.999);
  const double focal = focalLength(w, fov);
  // Seen from below (camera under the plane) the ground is where rays point up.
  const double side = camera.location.Z >= 0 ? 1.0 : -1.0;
  auto down = [&](double x, double y) {
    return side * (f.forward[2] * focal + f.right[2] * (x - w / 2) - f.up[2] * (y - h / 2));
  };
  const double corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  std::vector<std::pair<double, double>> polygon;
  for (int i = 0; i < 4; ++i) {
    const double* p = corners[i];
    const double* q = corners[(i + 1) % 4];
    const double zp = down(p[0], p[1]);
    const double zq = down(q[0], q[1]);
    if (zp < 0) polygon.emplace_back(p[0], p[1]);
    if ((zp < 0) != (zq < 0)) {
      const double t = zp / (zp - zq);
      polygon.emplace_back(p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1]));
    }
  }
  if (polygon.size() < 3) return;
  cairo_set_source_rgb(cr, kGroundColor.r, kGroundColor.g, kGroundColor.b);
  cairo_move_to(cr, polygon[0].first, polygon[0].second);
  for (std::size_t i = 1; i < polygon.size(); ++i) cairo_line_to(cr, polygon[i].first, polygon[i].second);
  cairo_close_path(cr);
  cairo_fill(cr);
}

void paintGrid(WorldPen& pen, cairo_t* cr, Vector centre) {
  const double cx = std::round(centre.X / kGridSpacing) * kGridSpacing;
  const double cy = std::round(centre.Y / kGridSpacing) * kGridSpacing;
  const double reach = kGridHalfCount * kGridSpacing;
  cairo_set_source_rgba(cr, 0.62, 0.72, 0.62, 0.35);
  cairo_set_line_width(cr, 1.0);
  for (int k = -kGridHalfCount; k <= kGridHalfCount; ++k) {
    const double x = cx + k * kGridSpacing;
    const double y = cy + k * kGridSpacing;
    pen.line({x, cy - reach, 0}, {x, cy + reach, 0});
    pen.line({cx - reach, y, 0}, {cx + reach, y, 0});
  }
}

void paintCar(WorldPen& pen, cairo_t* cr, const CarState& car) {
  const CameraFrame axes = cameraFrame(car.rotation);
  const Point3 centre{car.location.X, car.location.Y, car.location.Z};
  const Point3 fx = (kCarLength / 2) * fromArray(axes.forward);
  const Point3 fy = (kCarWidth / 2) * fromArray(axes.right);
  const Point3 fz = (kCarHeight / 2) * fromArray(axes.up);
  auto corner = [&](int sx, int sy, int sz) { return centre + double(sx) * fx + double(sy) * fy + double(sz) * fz; };

  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_source_rgba(cr, 0.70, 0.72, 0.76, 0.7);
  cairo_set_line_width(cr, 1.0);
  for (int a = -1; a <= 1; a += 2)
    for (int b = -1; b <= 1; b += 2) {
      pen.line(corner(-1, a, b), corner(1, a, b));  // along the car
      pen.line(corner(a, -1, b), corner(a, 1, b));  // across
      pen.line(corner(a, b, -1), corner(a, b, 1));  // up
    }
  // The nose: the front face drawn bolder and brighter, and a chevron on the roof pointing forward.
  cairo_set_source_rgba(cr, 0.95, 0.95, 0.95, 0.85);
  cairo_set_line_width(cr, 2.0);
  pen.line(corner(1, -1, -1), corner(1, 1, -1));
  pen.line(corner(1, 1, -1), corner(1, 1, 1));
  pen.line(corner(1, 1, 1), corner(1, -1, 1));
  pen.line(corner(1, -1, 1), corner(1, -1, -1));
  const Point3 tip = centre + 0.8 * fx + fz;
  pen.line(centre - 0.2 * fx + 0.7 * fy + fz, tip);
  pen.line(centre - 0.2 * fx - 0.7 * fy + fz, tip);
}

}  // namespace

void paintScene(cairo_t* cr, const GameState& state) {
  cairo_save(cr);
  fill(cr, kSkyColor);
  if (state.camera) {
    WorldPen pen(cr, *state.camera, state.canvasSize);
    paintGround(cr, *state.camera, state.canvasSize, pen.frame());
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    paintGrid(pen, cr, state.car ? state.car->location : state.camera->location);
    if (state.car) paintCar(pen, cr, *state.car);
  }
  cairo_restore(cr);
}

}  // namespace sandbox
