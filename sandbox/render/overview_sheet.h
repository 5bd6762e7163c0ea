// The overview sheet: chosen frames of a render side by side in a grid, each labelled under it, with
// a legend of the guides' colours under the title; a frame that draws them otherwise says so under
// its label, with the colours it draws.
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

  // `legend`: the guides' colours as set up before the first frame.
  OverviewSheet(std::string title, Legend legend) : title_(std::move(title)), legend_(std::move(legend)) {}
  ~OverviewSheet();
  OverviewSheet(const OverviewSheet&) = delete;
  OverviewSheet& operator=(const OverviewSheet&) = delete;

  const Legend& legend() const { return legend_; }

  // Keeps a scaled copy of `frame` (an image surface) with its one-line label and how it draws the
  // guides otherwise than legend() says (legendDifference()).
  void add(cairo_surface_t* frame, std::string label, LegendDifference difference = {});
  std::size_t size() const { return cells_.size(); }
  // The sheet as an image surface (the caller destroys it). Title and labels are drawn as UTF-8,
  // with U+FFFD for bytes that are not.
  cairo_surface_t* paint() const;

 private:
  struct Cell {
    cairo_surface_t* image;
    std::string label;
    LegendDifference difference;
  };
  std::string title_;
  Legend legend_;
  std::vector<Cell> cells_;
};

}  // namespace sandbox
