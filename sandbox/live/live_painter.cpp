/*
 * Turns a Scene into ImGui draw calls and lays out the guides' legend in the current ImGui window.
 * fullWidthRows recognises a ground polygon that is a plain horizontal band, so a caller can clear
 * those rows and pass groundCleared to drawScene. drawScene then fills the ground only when it was
 * not cleared, and draws every line. Colours go from 0–1 doubles to 8-bit channels through rgba.
 */
#include "sandbox/live/live_painter.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace sandbox {
namespace {

ImU32 rgba(SceneColor c) {
  // Clamped, then rounded: 0.5 gives 128, -0.2 gives 0 and 1.3 gives 255.
  auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
  return IM_COL32(byte(c.r), byte(c.g), byte(c.b), byte(c.a));
}

ImVec2 toImVec(ScenePoint p) { return ImVec2(float(p.x), float(p.y)); }

}  // namespace

std::optional<CanvasRows> fullWidthRows(const Scene& scene) {
  const std::vector<ScenePoint>& area = scene.ground;
  // No ground gives an empty band {0, 0}, unlike nullopt, which means the ground is not a band.
  if (area.empty()) return CanvasRows{0, 0};
  // In ImGui's single precision, as the polygon would be drawn.
  float top = float(area[0].y), bottom = float(area[0].y);
  for (const ScenePoint& p : area) {
    // Every corner must lie on the left edge (0) or the right edge (scene.size.X), compared in
    // float as ImGui would draw it.
    if (float(p.x) != 0.0f && float(p.x) != float(scene.size.X)) return std::nullopt;
    top = std::min(top, float(p.y));
    bottom = std::max(bottom, float(p.y));
  }
  // A band is a rectangle: every corner on its top or bottom edge.
  for (const ScenePoint& p : area)
    if (float(p.y) != top && float(p.y) != bottom) return std::nullopt;
  // Exactly four corners are required; corners at y 300.4 and 600 give rows {300, 600}.
  if (area.size() != 4) return std::nullopt;
  return CanvasRows{int(std::lround(top)), int(std::lround(bottom))};
}

void drawScene(ImDrawList& list, const Scene& scene, bool groundCleared) {
  if (!groundCleared && !scene.ground.empty()) {
    std::vector<ImVec2> polygon;
    polygon.reserve(scene.ground.size());
    for (const ScenePoint& p : scene.ground) polygon.push_back(toImVec(p));
    // Filled as a convex polygon, so the ground's corners must form a convex shape.
    list.AddConvexPolyFilled(polygon.data(), int(polygon.size()), rgba(scene.groundColor));
  }
  for (const SceneLine& line : scene.lines)
    list.AddLine(toImVec(line.from), toImVec(line.to), rgba(line.color), float(line.width));
}

void drawGuideLegend(const ConsoleVariables& cvars, const GameState& shown, float width) {
  const Legend legend = guideLegend(cvars, drawnLateralInput(shown));
  if (legend.swapped) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPos().x + width);
    ImGui::TextColored(ImVec4(0.95f, 0.80f, 0.45f, 1.0f), "%s", kSwappedNote);
    ImGui::PopTextWrapPos();
  }
  // Swatch squares are 4 px shorter than a text line and drawn 2 px lower, so they sit centred on
  // it.
  const float side = ImGui::GetTextLineHeight() - 4.0f;
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  for (const LegendEntry& entry : legend.entries) {
    const ImVec4 text = ImGui::GetStyle().Colors[entry.on ? ImGuiCol_Text : ImGuiCol_TextDisabled];
    // One entry a row, its pieces wrapping within `width`: the heading, then each swatch and its words.
    // Lines after an entry's first are indented, so that each entry reads as one.
    const float indent = 2.0f * side;
    float used = 0.0f;
    // Decides whether a piece fits on the current row: with width 200, used 150, gap 8 and a 50 px
    // piece, 208 > 200, so a new indented row starts.
    auto place = [&](float pieceWidth) {
      if (used > 0.0f && used + gap + pieceWidth <= width) {
        ImGui::SameLine(0.0f, gap);
        used += gap + pieceWidth;
      } else if (used > 0.0f) {
        // An invisible item of indent width, then SameLine with no spacing, starts the wrapped row
        // indented.
        ImGui::Dummy(ImVec2(indent, 0.0f));
        ImGui::SameLine(0.0f, 0.0f);
        used = indent + pieceWidth;
      } else {
        used = pieceWidth;
      }
    };
    const std::string heading = entryHeading(entry, true);
    place(ImGui::CalcTextSize(heading.c_str()).x);
    ImGui::TextColored(text, "%s", heading.c_str());
    for (const LegendSwatch& swatch : entry.swatches) {
      const std::string words = swatchText(swatch);
      // A piece's width is the square, the 3 px gap and the text, matching the Dummy and
      // SameLine(0, 3) that draw it.
      place(side + 3.0f + ImGui::CalcTextSize(words.c_str()).x);
      const ImVec2 at = ImGui::GetCursorScreenPos();
      const LinearColor& c = swatch.color;
      ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(at.x, at.y + 2.0f), ImVec2(at.x + side, at.y + 2.0f + side),
                                                rgba(SceneColor{c.R / 255.0, c.G / 255.0, c.B / 255.0}));
      ImGui::Dummy(ImVec2(side, ImGui::GetTextLineHeight()));
      ImGui::SameLine(0.0f, 3.0f);
      ImGui::TextColored(text, "%s", words.c_str());
    }
  }
}

}  // namespace sandbox
