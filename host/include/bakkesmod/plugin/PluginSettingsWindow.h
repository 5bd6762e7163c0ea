// A plugin's page in the host's settings window. Includes nothing: users bring <string> and <cstdint>.
#pragma once

namespace BakkesMod::Plugin {

class PluginSettingsWindow {
 public:
  virtual ~PluginSettingsWindow() = default;
  // Draws the page's widgets into the current ImGui window, inside the host's frame.
  virtual void RenderSettings() = 0;
  // The page's name in the host's settings window.
  virtual std::string GetPluginName() = 0;
  // The address of the host's ImGuiContext, to be made current in the module before RenderSettings.
  virtual void SetImGuiContext(uintptr_t ctx) = 0;
};

}  // namespace BakkesMod::Plugin
