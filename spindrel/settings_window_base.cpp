#include "settings_window_base.h"

#include <imgui.h>

#include "plugin_names.h"

std::string SettingsWindowBase::GetPanelName() { return kPluginClassName; }

void SettingsWindowBase::SetUiContext(ImGuiContext* context) { ImGui::SetCurrentContext(context); }
