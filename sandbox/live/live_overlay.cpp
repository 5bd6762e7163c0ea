#include "sandbox/live/live_overlay.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "sandbox/live/live_painter.h"
#include "sandbox/ui/settings_window.h"

namespace sandbox {
namespace {

constexpr float kOverlayAlpha = 0.55f;
constexpr float kSettingsMargin = 10.0f;  // pixels between the settings window and the window's edges

const char* airRollName(AirRoll roll) {
  switch (roll) {
    case AirRoll::free:
      return "free";
    case AirRoll::left:
      return "left";
    case AirRoll::right:
      return "right";
    case AirRoll::none:
      break;
  }
  return "none";
}

}  // namespace

void drawOverlay(const OverlayFacts& facts) {
  ImGui::SetNextWindowPos(ImVec2(10, 10));
  ImGui::SetNextWindowBgAlpha(kOverlayAlpha);
  ImGui::Begin("##overlay", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoInputs);
  ImGui::Text("%.0f fps (%.1f ms)", facts.fps, facts.fps > 0 ? 1000.0 / facts.fps : 0.0);
  // + 0.0 shows a negative zero as "+0.00".
  ImGui::Text("lateral %+.2f  vertical %+.2f  (%s)", double(facts.input.lateral) + 0.0,
              double(facts.input.vertical) + 0.0, facts.source);
  if (facts.input.airRoll != AirRoll::none)
    ImGui::TextColored(ImVec4(0.5f, 0.8f, 1.0f, 1.0f), "air roll %s", airRollName(facts.input.airRoll));
  if (facts.spin) {
    const Vector w = *facts.spin;
    ImGui::Text("spin %.2f rad/s", std::sqrt(double(w.X) * w.X + double(w.Y) * w.Y + double(w.Z) * w.Z));
  }
  if (facts.cvars != nullptr && facts.shown != nullptr) drawGuideLegend(*facts.cvars, *facts.shown);
  if (facts.paused) ImGui::TextColored(ImVec4(1.0f, 0.8f, 0.3f, 1.0f), "paused (Space)");
  if (!facts.module.empty()) {
    ImGui::TextUnformatted(facts.module.c_str());
    if (facts.reloaded) {
      ImGui::SameLine();
      ImGui::TextColored(ImVec4(0.4f, 1.0f, 0.4f, 1.0f), "reloaded");
    }
  }
  if (!facts.notice.empty()) ImGui::TextUnformatted(facts.notice.c_str());
  ImGui::TextDisabled("arrows/WASD stick  R reset  Space pause");
  ImGui::TextDisabled("Shift free air roll  Q/E air roll left/right");
  ImGui::TextDisabled("pad: left stick, X/Square free air roll, shoulders left/right");
  ImGui::TextDisabled("F2 settings  F5 reload  F6 console  F12 screenshot  Esc quit");
  ImGui::End();
}

PagePlace settingsPagePlace(float displayWidth) {
  const float right = displayWidth - float(SettingsWindow::kWidth) - kSettingsMargin;
  return {std::max(kSettingsMargin, right), kSettingsMargin};
}

}  // namespace sandbox
