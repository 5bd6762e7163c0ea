#include "sandbox/render/overview_sheet.h"

#include "sandbox/core/shown_text.h"

#include <fmt/format.h>
#include <algorithm>

namespace sandbox {
namespace {

constexpr int kGap = 8;     // pixels between and around cells
constexpr int kLabel = 22;  // label band under each cell
constexpr int kTitle = 34;  // title band on top
constexpr double kFontSize = 13.0;
constexpr int kLegendBand = 24;  // the legend under the title
constexpr int kNoteLine = 17;    // each line of a cell's own legend under its label
constexpr double kNoteFontSize = 11.0;
constexpr double kSwatch = 10.0;  // side of a colour square, pixels

// The legend's entries from (x, baseline) rightwards: each entry's colours as opaque squares, then its
// name; a guide switched off in grey with "(off)".
void drawEntries(cairo_t* cr, double x, double baseline, const std::vector<LegendEntry>& entries, double fontSize) {
  cairo_set_font_size(cr, fontSize);
  for (const LegendEntry& entry : entries) {
    for (const LinearColor& c : entry.colors) {
      cairo_set_source_rgb(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0);
      cairo_rectangle(cr, x, baseline - kSwatch + 1, kSwatch, kSwatch);
      cairo_fill(cr);
      x += kSwatch + 1;
    }
    x += 4;
    const std::string name = entry.on ? entry.name : entry.name + " (off)";
    if (entry.on)
      cairo_set_source_rgb(cr, 0.80, 0.82, 0.86);
    else
      cairo_set_source_rgb(cr, 0.50, 0.52, 0.56);
    cairo_move_to(cr, x, baseline);
    cairo_show_text(cr, name.c_str());
    cairo_text_extents_t extents;
    cairo_text_extents(cr, name.c_str(), &extents);
    x += extents.x_advance + 14;
  }
}

}  // namespace

std::vector<int> sheetFrames(int frameCount, int cells) {
  std::vector<int> out;
  if (frameCount <= 0 || cells <= 0) return out;
  const int n = std::min(frameCount, cells);
  for (int i = 0; i < n; ++i) out.push_back(static_cast<int>(static_cast<long long>(i) * frameCount / n));
  return out;
}

OverviewSheet::~OverviewSheet() {
  for (Cell& c : cells_) cairo_surface_destroy(c.image);
}

void OverviewSheet::add(cairo_surface_t* frame, std::string label, LegendDifference difference) {
  const int w = cairo_image_surface_get_width(frame);
  const int h = cairo_image_surface_get_height(frame);
  const double scale = std::min(1.0, double(kCellWidth) / std::max(1, w));
  const int cw = std::max(1, int(w * scale + 0.5));
  const int ch = std::max(1, int(h * scale + 0.5));
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, cw, ch);
  cairo_t* cr = cairo_create(image);
  cairo_scale(cr, scale, scale);
  cairo_set_source_surface(cr, frame, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_destroy(cr);
  cells_.push_back(Cell{image, std::move(label), std::move(difference)});
}

namespace {

// A cell's own legend under its label, kept within the cell's column: `top` is the cell's image's
// bottom, `width` x `height` the room under it.
void paintNote(cairo_t* cr, const LegendDifference& difference, double x, double top, int width, int height) {
  cairo_save(cr);
  cairo_rectangle(cr, x, top, width, height);
  cairo_clip(cr);
  cairo_set_font_size(cr, kNoteFontSize);
  cairo_set_source_rgb(cr, 0.95, 0.80, 0.45);
  cairo_move_to(cr, x + 2, top + kLabel - 6 + kNoteLine);
  cairo_show_text(cr, difference.note.c_str());
  drawEntries(cr, x + 2, top + kLabel - 6 + 2 * kNoteLine, difference.entries, kNoteFontSize);
  cairo_restore(cr);
}

}  // namespace

cairo_surface_t* OverviewSheet::paint() const {
  int cellW = 1, cellH = 1;
  for (const Cell& c : cells_) {
    cellW = std::max(cellW, cairo_image_surface_get_width(c.image));
    cellH = std::max(cellH, cairo_image_surface_get_height(c.image));
  }
  const int columns = std::max(1, std::min<int>(kColumns, static_cast<int>(cells_.size())));
  const int rows = std::max<int>(1, (static_cast<int>(cells_.size()) + columns - 1) / columns);
  const int width = kGap + columns * (cellW + kGap);
  // Every cell gets room for a legend of its own when one needs it, so that the grid stays even.
  const bool anyNote =
      std::any_of(cells_.begin(), cells_.end(), [](const Cell& c) { return !c.difference.note.empty(); });
  const int label = kLabel + (anyNote ? 2 * kNoteLine : 0);
  const int top = kTitle + kLegendBand;
  const int height = top + rows * (cellH + label + kGap) + kGap;
  cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(sheet);
  cairo_set_source_rgb(cr, 0.09, 0.10, 0.12);
  cairo_paint(cr);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

  cairo_set_font_size(cr, kFontSize + 3);
  cairo_set_source_rgb(cr, 0.92, 0.93, 0.95);
  cairo_move_to(cr, kGap, kTitle - 11);
  cairo_show_text(cr, drawableText(title_).c_str());

  cairo_set_font_size(cr, kFontSize);
  cairo_set_source_rgb(cr, 0.80, 0.82, 0.86);
  cairo_move_to(cr, kGap, kTitle + kLegendBand - 10);
  cairo_show_text(cr, "legend:");
  cairo_text_extents_t extents;
  cairo_text_extents(cr, "legend:", &extents);
  drawEntries(cr, kGap + extents.x_advance + 10, kTitle + kLegendBand - 10, legend_.entries, kFontSize);

  for (std::size_t i = 0; i < cells_.size(); ++i) {
    const int col = static_cast<int>(i) % columns;
    const int row = static_cast<int>(i) / columns;
    const double x = kGap + col * (cellW + kGap);
    const double y = top + row * (cellH + label + kGap);
    cairo_set_source_surface(cr, cells_[i].image, x, y);
    cairo_paint(cr);
    cairo_set_font_size(cr, kFontSize);
    cairo_set_source_rgb(cr, 0.80, 0.82, 0.86);
    cairo_move_to(cr, x + 2, y + cellH + kLabel - 6);
    cairo_show_text(cr, drawableText(cells_[i].label).c_str());
    if (!cells_[i].difference.note.empty()) paintNote(cr, cells_[i].difference, x, y + cellH, cellW, label);
  }
  cairo_destroy(cr);
  return sheet;
}

}  // namespace sandbox
