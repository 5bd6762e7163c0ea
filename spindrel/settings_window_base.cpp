/*
 * Gives the host's settings window this module's page name and its ImGui context.
 */
#include "settings_window_base.h"

#include <imgui.h>

#include "plugin_names.h"

std::string SettingsWindowBase::GetPluginName() { return kPluginClassName; }

void SettingsWindowBase::SetImGuiContext(uintptr_t ctx) {
  ImGui::SetCurrentContext(reinterpret_cast<ImGuiContext*>(ctx));
}
