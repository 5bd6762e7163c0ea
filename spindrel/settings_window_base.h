// The plugin's side of the host's settings-window interface: page name and ImGui context.
#pragma once

#include <cstdint>
#include <string>

#include "bakkesmod/plugin/PluginSettingsWindow.h"

class SettingsWindowBase : public BakkesMod::Plugin::PluginSettingsWindow {
 public:
  // Always "spindrel", the class name of the module's descriptor; needs no ImGui context.
  std::string GetPluginName() override;
  // Makes the host's ImGui context (its address) current for every ImGui call of this module.
  void SetImGuiContext(uintptr_t ctx) override;
};
