// Widget bindings of one settings-panel pass: look-up, read, widget, write-back on change.
#include "spindrel/panel_pass.h"

#include <imgui.h>

#include "bakkesmod/wrappers/wrapperstructs.h"

namespace {

// Variables one pass of the page binds; the handle list never grows past this.
constexpr std::size_t kBoundVariables = 22;

constexpr float kChannelScale = 255.0f;

}  // namespace

// Reserving up front means the first 22 bindings of a pass never make the vector reallocate, so
// earlier handles stay where they are.
PanelPass::PanelPass(CVarManagerWrapper& cvarManager) : cvarManager_(cvarManager) { handles_.reserve(kBoundVariables); }

CVarWrapper& PanelPass::lookUp(const char* name) {
  // The handle is kept in handles_ rather than as a temporary, so the reference handed back lives
  // until the pass ends.
  handles_.push_back(cvarManager_.getCvar(name));
  return handles_.back();
}

void PanelPass::checkbox(const char* label, const char* name) {
  CVarWrapper& cvar = lookUp(name);
  bool ticked = cvar.getBoolValue();
  // ImGui::Checkbox flips `ticked` in place and returns true only in the pass where the player
  // clicked.
  if (ImGui::Checkbox(label, &ticked)) cvar.setValue(ticked ? 1 : 0);
}

void PanelPass::sliderInt(const char* label, const char* name, float itemWidth, IntRange range) {
  CVarWrapper& cvar = lookUp(name);
  int value = cvar.getIntValue();
  ImGui::SetNextItemWidth(itemWidth);
  if (ImGui::SliderInt(label, &value, range.min, range.max)) cvar.setValue(value);
}

void PanelPass::colorEdit(const char* label, const char* name) {
  CVarWrapper& cvar = lookUp(name);
  const LinearColor stored = cvar.getColorValue();
  // Example: a stored (255, 128, 0, 255) enters the editor as (1, about 0.502, 0, 1).
  float rgba[4] = {stored.R / kChannelScale, stored.G / kChannelScale, stored.B / kChannelScale,
                   stored.A / kChannelScale};
  // ColorEdit4 edits rgba in place and reports true only on a change, so an untouched colour is
  // never rewritten.
  if (ImGui::ColorEdit4(label, rgba, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_AlphaBar)) {
    cvar.setValue(LinearColor{rgba[0] * kChannelScale, rgba[1] * kChannelScale, rgba[2] * kChannelScale,
                              rgba[3] * kChannelScale});
  }
}
