#include "sandbox/render/overview_sheet.h"

#include "sandbox/core/shown_text.h"

#include <fmt/format.h>
#include <algorithm>
#include <optional>

namespace sandbox {
namespace {

constexpr int kGap = 8;     // pixels between and around cells
constexpr int kLabel = 22;  // label band under each cell
constexpr int kTitle = 34;  // title band on top
constexpr double kFontSize = 13.0;
constexpr int kLegendLine = 20;  // each line of the legend under the title
constexpr int kNoteLine = 17;    // each line of a cell's own legend under its label
constexpr double kNoteFontSize = 11.0;
constexpr double kSwatch = 10.0;  // side of a colour square, pixels
constexpr double kEntryGap = 14.0;

struct TextColor {
  double r, g, b;
};
constexpr TextColor kTextColor{0.80, 0.82, 0.86};
constexpr TextColor kOffColor{0.50, 0.52, 0.56};
constexpr TextColor kNoteColor{0.95, 0.80, 0.45};

// One unbreakable run of a legend line: an optional colour square, then words.
struct Piece {
  std::optional<LinearColor> swatch;
  std::string text;
  TextColor color;
  double gapAfter;
  bool startsEntry = false;  // an entry goes to the next line whole when it fits there
};

std::vector<Piece> piecesOf(const std::vector<LegendEntry>& entries, bool meaning) {
  std::vector<Piece> pieces;
  for (const LegendEntry& entry : entries) {
    const TextColor color = entry.on ? kTextColor : kOffColor;
    pieces.push_back({std::nullopt, entryHeading(entry, meaning), color, 5.0, true});
    for (const LegendSwatch& swatch : entry.swatches) pieces.push_back({swatch.color, swatchText(swatch), color, 5.0});
    pieces.back().gapAfter = kEntryGap;
  }
  return pieces;
}

double squareOf(const Piece& piece) { return piece.swatch ? kSwatch + (piece.text.empty() ? 0.0 : 3.0) : 0.0; }

double widthOf(cairo_t* cr, const Piece& piece) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, piece.text.c_str(), &extents);
  return squareOf(piece) + extents.x_advance;
}

// The width of the entry that starts at pieces[first], its last gap left out.
double entryWidth(cairo_t* cr, const std::vector<Piece>& pieces, std::size_t first) {
  double width = widthOf(cr, pieces[first]);
  for (std::size_t i = first + 1; i < pieces.size() && !pieces[i].startsEntry; ++i)
    width += pieces[i - 1].gapAfter + widthOf(cr, pieces[i]);
  return width;
}

// Lays `pieces` out in lines of at most `width` pixels (a whole entry to the next line when it fits
// there), drawing them unless `measureOnly`; returns the number of lines.
int flowPieces(cairo_t* cr, const std::vector<Piece>& pieces, double x0, double baseline, double width,
               double lineHeight, bool measureOnly) {
  int lines = pieces.empty() ? 0 : 1;
  double x = x0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Piece& piece = pieces[i];
    const double square = squareOf(piece);
    const double pieceWidth = widthOf(cr, piece);
    const double wanted =
        piece.startsEntry && entryWidth(cr, pieces, i) <= width ? entryWidth(cr, pieces, i) : pieceWidth;
    if (x > x0 && x + wanted > x0 + width) {
      x = x0;
      baseline += lineHeight;
      ++lines;
    }
    if (!measureOnly) {
      if (piece.swatch) {
        cairo_set_source_rgb(cr, piece.swatch->R / 255.0, piece.swatch->G / 255.0, piece.swatch->B / 255.0);
        cairo_rectangle(cr, x, baseline - kSwatch + 1, kSwatch, kSwatch);
        cairo_fill(cr);
      }
      cairo_set_source_rgb(cr, piece.color.r, piece.color.g, piece.color.b);
      cairo_move_to(cr, x + square, baseline);
      cairo_show_text(cr, piece.text.c_str());
    }
    x += pieceWidth + piece.gapAfter;
  }
  return lines;
}

// The legend under the title: its heading, a note while the arrows are swapped, then the entries.
std::vector<Piece> topPieces(const Legend& legend) {
  std::vector<Piece> pieces{{std::nullopt, "legend:", kTextColor, 10.0}};
  if (legend.swapped) pieces.push_back({std::nullopt, std::string(kSwappedNote) + ";", kNoteColor, 10.0});
  for (Piece& piece : piecesOf(legend.entries, true)) pieces.push_back(std::move(piece));
  return pieces;
}

// A cell's own legend: why it differs, then the entries it draws otherwise.
struct CellLegend {
  std::string note;
  std::vector<Piece> pieces;
};

void drawCellLegend(cairo_t* cr, const CellLegend& legend, double x, double baseline, double width) {
  cairo_set_font_size(cr, kNoteFontSize);
  cairo_set_source_rgb(cr, kNoteColor.r, kNoteColor.g, kNoteColor.b);
  cairo_move_to(cr, x, baseline);
  cairo_show_text(cr, legend.note.c_str());
  flowPieces(cr, legend.pieces, x, baseline + kNoteLine, width, kNoteLine, false);
}

// How many lines the legend under the title takes, and the longest of the cells' own legends.
struct LegendLines {
  int top = 0;
  int cell = 0;
};

// Measured with the fonts they are drawn in, on a scratch surface.
LegendLines measureLegends(const std::vector<Piece>& top, double topWidth, const std::vector<CellLegend>& cells,
                           double cellWidth) {
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_t* cr = cairo_create(scratch);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  LegendLines lines;
  cairo_set_font_size(cr, kFontSize);
  lines.top = flowPieces(cr, top, 0, 0, topWidth, kLegendLine, true);
  cairo_set_font_size(cr, kNoteFontSize);
  // Every cell gets room for the longest legend of its own, so that the grid stays even.
  for (const CellLegend& cell : cells)
    if (!cell.note.empty())
      lines.cell = std::max(lines.cell, 1 + flowPieces(cr, cell.pieces, 0, 0, cellWidth, kNoteLine, true));
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
  return lines;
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

void OverviewSheet::add(cairo_surface_t* frame, std::string label, FrameLegend legend) {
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
  cells_.push_back(Cell{image, std::move(label), std::move(legend)});
}

Legend OverviewSheet::legend() const {
  std::vector<Legend> drawn;
  drawn.reserve(cells_.size());
  for (const Cell& c : cells_) drawn.push_back(c.legend.drawn);
  return mostDrawnLegend(drawn);
}

cairo_surface_t* OverviewSheet::paint() const {
  int cellW = 1, cellH = 1;
  for (const Cell& c : cells_) {
    cellW = std::max(cellW, cairo_image_surface_get_width(c.image));
    cellH = std::max(cellH, cairo_image_surface_get_height(c.image));
  }
  const int columns = std::max(1, std::min<int>(kColumns, static_cast<int>(cells_.size())));
  const int rows = std::max<int>(1, (static_cast<int>(cells_.size()) + columns - 1) / columns);
  const int width = kGap + columns * (cellW + kGap);
  const Legend shown = legend();
  const std::vector<Piece> legendPieces = topPieces(shown);
  std::vector<CellLegend> cellLegends;
  for (const Cell& c : cells_) {
    LegendDifference difference = legendDifference(shown, c.legend);
    std::vector<Piece> pieces = piecesOf(difference.entries, false);
    cellLegends.push_back({std::move(difference.note), std::move(pieces)});
  }
  const LegendLines lines = measureLegends(legendPieces, width - 2 * kGap, cellLegends, cellW - 4);

  const int label = kLabel + lines.cell * kNoteLine;
  const int top = kTitle + lines.top * kLegendLine + 4;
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
  flowPieces(cr, legendPieces, kGap, kTitle + kLegendLine - 10, width - 2 * kGap, kLegendLine, false);

  for (std::size_t i = 0; i < cells_.size(); ++i) {
    const int col = static_cast<int>(i) % columns;
    const int row = static_cast<int>(i) / columns;
    const double x = kGap + col * (cellW + kGap);
    const double y = top + row * (cellH + label + kGap);
    cairo_set_source_surface(cr, cells_[i].image, x, y);
    cairo_paint(cr);
    cairo_set_font_size(cr, kFontSize);
    cairo_set_source_rgb(cr, kTextColor.r, kTextColor.g, kTextColor.b);
    cairo_move_to(cr, x + 2, y + cellH + kLabel - 6);
    cairo_show_text(cr, drawableText(cells_[i].label).c_str());
    if (cellLegends[i].note.empty()) continue;
    // Kept within the cell's column.
    cairo_save(cr);
    cairo_rectangle(cr, x, y + cellH, cellW, label);
    cairo_clip(cr);
    drawCellLegend(cr, cellLegends[i], x + 2, y + cellH + kLabel - 6 + kNoteLine, cellW - 4);
    cairo_restore(cr);
  }
  cairo_destroy(cr);
  return sheet;
}

}  // namespace sandbox
