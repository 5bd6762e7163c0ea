// The plugin's side of the host's settings-window interface: panel name and UI context.
#pragma once

#include <string>

#include "plugin.h"

class SettingsWindowBase : public BakkesMod::Plugin::PluginSettingsWindow {
 public:
  // Always "spindrel", the class name of the module's descriptor; needs no UI context.
  std::string GetPanelName() override;
  // Makes the host's ImGui context current for every ImGui call of this module.
  void SetUiContext(ImGuiContext* context) override;
};
