// The overview sheet: chosen frames of a render side by side in a grid, each labelled under it, with
// a legend of the guides under the title, as most of its frames draw them; a frame that draws them
// otherwise says so under its label, with the colours it draws.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "sandbox/core/result.h"
#include "sandbox/render/legend.h"

namespace sandbox {

// Frame indices for a sheet of at most `cells` frames out of `frameCount`, evenly spaced from frame 0.
std::vector<int> sheetFrames(int frameCount, int cells);

class OverviewSheet {
 public:
  static constexpr int kColumns = 4;
  static constexpr int kCellWidth = 400;  // pixels; frames are scaled down (never up) to it

  explicit OverviewSheet(std::string title) : title_(std::move(title)) {}
  ~OverviewSheet();
  OverviewSheet(const OverviewSheet&) = delete;
  OverviewSheet& operator=(const OverviewSheet&) = delete;

  // Keeps a scaled copy of `frame` (an image surface) with its one-line label and its legend.
  void add(cairo_surface_t* frame, std::string label, FrameLegend legend = {});
  std::size_t size() const { return cells_.size(); }
  // The legend under the title: the one most frames draw.
  Legend legend() const;
  // The sheet as an image surface (the caller destroys it). Title and labels are drawn as UTF-8,
  // with U+FFFD for bytes that are not.
  cairo_surface_t* paint() const;

 private:
  struct Cell {
    cairo_surface_t* image;
    std::string label;
    FrameLegend legend;
  };
  std::string title_;
  std::vector<Cell> cells_;
};

}  // namespace sandbox
