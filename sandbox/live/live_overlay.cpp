#include "sandbox/live/live_overlay.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "bakkesmod/plugin/PluginSettingsWindow.h"
#include "sandbox/live/live_painter.h"
#include "sandbox/ui/settings_window.h"

namespace sandbox {
namespace {

constexpr float kOverlayAlpha = 0.55f;
constexpr float kSettingsMargin = 10.0f;  // pixels between the settings window and the window's edges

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
  ImGui::TextDisabled("F2 settings  F5 reload  F6 console  F12 screenshot  Esc quit");
  ImGui::End();
}

double drawSettingsWindow(BakkesMod::Plugin::PluginSettingsWindow& page, ImGuiContext* context, bool& open) {
  const std::string title = page.GetPluginName();
  // First shown in the top right corner, beside the overlay and above the car.
  const float right = ImGui::GetIO().DisplaySize.x - float(SettingsWindow::kWidth) - kSettingsMargin;
  ImGui::SetNextWindowPos(ImVec2(std::max(kSettingsMargin, right), kSettingsMargin), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(SettingsWindow::kWidth, SettingsWindow::kHeight), ImGuiCond_FirstUseEver);
  if (!ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse)) {
    ImGui::End();
    return 0.0;
  }
  const auto start = std::chrono::steady_clock::now();
  page.SetImGuiContext(reinterpret_cast<std::uintptr_t>(context));
  page.RenderSettings();
  const double spent = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  ImGui::SetCurrentContext(context);
  ImGui::End();
  return spent;
}

}  // namespace sandbox
