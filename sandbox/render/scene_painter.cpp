/*
 * Paints a Scene onto a Cairo context in a fixed order: the sky covers the whole surface, the
 * ground polygon goes over it, then each line is stroked in the scene's order, so later lines
 * cover earlier ones.
 */
#include "sandbox/render/scene_painter.h"

namespace sandbox {
namespace {

void setSource(cairo_t* cr, SceneColor c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void fillGround(cairo_t* cr, const Scene& scene) {
  // An empty ground means none is in view; without this return, ground[0] would be read from an
  // empty vector.
  if (scene.ground.empty()) return;
  setSource(cr, scene.groundColor);
  cairo_move_to(cr, scene.ground[0].x, scene.ground[0].y);
  for (std::size_t i = 1; i < scene.ground.size(); ++i) cairo_line_to(cr, scene.ground[i].x, scene.ground[i].y);
  cairo_close_path(cr);
  cairo_fill(cr);
}

}  // namespace

void paintScene(cairo_t* cr, const Scene& scene) {
  cairo_save(cr);
  setSource(cr, scene.sky);
  cairo_paint(cr);
  fillGround(cr, scene);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  for (const SceneLine& line : scene.lines) {
    setSource(cr, line.color);
    cairo_set_line_width(cr, line.width);
    // Butt caps stop a plugin line exactly at its end points, while round caps reach half the
    // width beyond them.
    cairo_set_line_cap(cr, line.ends == LineEnds::Round ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    cairo_move_to(cr, line.from.x, line.from.y);
    cairo_line_to(cr, line.to.x, line.to.y);
    cairo_stroke(cr);
  }
  // Restoring undoes the source, width, cap and antialias changes made above.
  cairo_restore(cr);
}

}  // namespace sandbox
