// The settings panel: the plugin's page in the host's settings window.
//
// Every position below is a window-local cursor position in pixels (x right, y down) from the
// top-left corner of the window being drawn: the host's window for panel-level items, the box for
// items inside a box. The page never opens a top-level window or touches the frame: the host
// calls RenderSettings inside its own window and frame.
#include <imgui.h>

#include "spindrel/panel_pass.h"
#include "spindrel/settings_variables.h"
#include "spindrel/spindrel.h"

namespace {

struct Position {
  float x;
  float y;
};

// A bordered child window with a menu bar that carries its title.
struct Box {
  ImGuiID id;
  Position position;
  Position size;  // width, height in pixels
  float backgroundAlpha;
  const char* title;
};

constexpr Box kRotationBox{1, {0, 25}, {200, 200}, 0.15f, "Rotation Axis Arrow"};
constexpr Box kAirrollBox{2, {200, 25}, {200, 200}, 0.15f, "Airroll Axis Arrow"};
constexpr Box kSegmentBox{3, {425, 25}, {275, 225}, 0.25f, "Segment"};

// RGBA on the editor's 0-1 scale; the alpha is replaced by each box's background alpha.
constexpr float kBoxBackground[4] = {0.28f, 0.45f, 0.70f, 1.00f};
constexpr float kFaintText[4] = {0.5f, 0.5f, 0.5f, 0.5f};

constexpr float kArrowSliderWidth = 40.0f;
constexpr float kSegmentSliderWidth = 140.0f;

// The widgets of one arrow box, which the two arrows share.
struct ArrowBoxContent {
  const char* enabledLabel;
  const char* enabledVariable;
  const char* lineColorLabel;
  const char* lineColorVariable;
  const char* lineWidthLabel;
  const char* lineWidthVariable;
  const char* tipColorLabel;
  const char* tipColorVariable;
  const char* tipWidthLabel;
  const char* tipWidthVariable;
  const char* extendLabel;
  const char* extendVariable;
};

constexpr ArrowBoxContent kRotationArrow{
    "Arrow 2 Enabled", cvar::kRotationArrowEnabled,  "Line Color1",    cvar::kRotationLineColor,
    "Line 2 width",    cvar::kRotationLineThickness, "Tip Color1",     cvar::kRotationTipColor,
    "Tip 2 width",     cvar::kRotationTipThickness,  "extend Arrow 2", cvar::kRotationExtend};
constexpr ArrowBoxContent kAirrollArrow{
    "Arrow 1 Enabled", cvar::kAirrollArrowEnabled,  "Line Color2",    cvar::kAirrollLineColor,
    "Line 1 width",    cvar::kAirrollLineThickness, "Tip Color2",     cvar::kAirrollTipColor,
    "Tip 1 width",     cvar::kAirrollTipThickness,  "extend Arrow 1", cvar::kAirrollExtend};

void moveTo(Position p) { ImGui::SetCursorPos(ImVec2(p.x, p.y)); }

ImVec4 color(const float (&rgba)[4]) { return ImVec4(rgba[0], rgba[1], rgba[2], rgba[3]); }

void faintTextAt(Position p, const char* text) {
  moveTo(p);
  ImGui::TextColored(color(kFaintText), "%s", text);
}

// Opens the box; its content is submitted whether or not the box is visible.
void openBox(const Box& box) {
  moveTo(box.position);
  ImGui::SetNextWindowBgAlpha(box.backgroundAlpha);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, color(kBoxBackground));
  ImGui::BeginChild(box.id, ImVec2(box.size.x, box.size.y), true, ImGuiWindowFlags_MenuBar);
  if (ImGui::BeginMenuBar()) {
    moveTo({10, 0});
    ImGui::Text("%s", box.title);
    ImGui::EndMenuBar();
  }
}

void closeBox() {
  ImGui::PopStyleColor(1);
  ImGui::EndChild();
}

// A downward arrow in the column left of the colour edits and sliders: five bars 13 pixels
// apart and a head.
void arrowGlyph() {
  for (int y = 48; y <= 100; y += 13) {
    moveTo({12, static_cast<float>(y)});
    ImGui::Text("|");
  }
  moveTo({10, 113});
  ImGui::Text("V");
}

void arrowBoxContent(PanelPass& pass, const ArrowBoxContent& c) {
  moveTo({10, 25});
  pass.checkbox(c.enabledLabel, c.enabledVariable);
  arrowGlyph();
  moveTo({20, 48});
  pass.colorEdit(c.lineColorLabel, c.lineColorVariable);
  moveTo({20, 68});
  pass.sliderInt(c.lineWidthLabel, c.lineWidthVariable, kArrowSliderWidth, kThicknessRange);
  moveTo({20, 88});
  pass.colorEdit(c.tipColorLabel, c.tipColorVariable);
  moveTo({20, 108});
  pass.sliderInt(c.tipWidthLabel, c.tipWidthVariable, kArrowSliderWidth, kThicknessRange);
  moveTo({10, 128});
  pass.checkbox(c.extendLabel, c.extendVariable);
}

}  // namespace

void spindrel::RenderSettings() {
  // Reads through the object's own cvar-manager reference; the handles go when `pass` does.
  PanelPass pass(*cvarManager);

  openBox(kRotationBox);
  arrowBoxContent(pass, kRotationArrow);
  closeBox();

  openBox(kAirrollBox);
  arrowBoxContent(pass, kAirrollArrow);
  moveTo({10, 148});
  pass.checkbox("switch Airroll Direction", cvar::kAirrollSwitchDirection);
  closeBox();

  moveTo({0, 230});
  pass.checkbox("Highlighter", cvar::kHighlighter);
  faintTextAt({2, 210}, "Plugin by Orlek");

  // The segment box's items follow the library's vertical flow below its menu bar.
  openBox(kSegmentBox);
  pass.checkbox("enable segment line", cvar::kSegmentLineEnabled);
  pass.checkbox("enable segment", cvar::kSegmentEnabled);
  pass.sliderInt("segment distance", cvar::kSegmentDistance, kSegmentSliderWidth, kSegmentDistanceRange);
  pass.sliderInt("segment offset", cvar::kSegmentOffset, kSegmentSliderWidth, kSegmentOffsetRange);
  pass.checkbox("custom segment color", cvar::kSegmentCustomColor);
  pass.colorEdit("segment color", cvar::kSegmentCustomColorColor);
  pass.colorEdit("segment line color", cvar::kSegmentLineColor);
  pass.checkbox("mix segment line with airroll axis", cvar::kSegmentMix);
  closeBox();

  faintTextAt({342, 29}, "(QDR 1.0)");
  faintTextAt({642, 29}, "(QDR 2.0)");
}
