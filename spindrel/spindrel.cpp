// The plugin shell: module boundary (descriptor, factory, teardown, shared references), the load
// hooks and the settings-window side.
#include "spindrel/spindrel.h"

#include <imgui.h>

#include <cstdint>
#include <memory>

#include "spindrel/plugin_names.h"
#include "spindrel/settings_variables.h"

// Defined in this order on purpose: module teardown destroys them in reverse, so the cvar manager
// reference goes before the plugin object.
std::shared_ptr<spindrel> pluginInstance;
std::shared_ptr<CVarManagerWrapper> sharedCvarManager;

extern "C" {

// Creates the one plugin object on first use; returns the address of pluginInstance itself.
BAKKESMOD_PLUGIN_EXPORT std::uintptr_t getPlugin() {
  if (!pluginInstance) pluginInstance = std::shared_ptr<spindrel>(new spindrel());
  return reinterpret_cast<std::uintptr_t>(&pluginInstance);
}

// Drops the module's reference to the plugin object; pluginInstance is empty before the object goes.
BAKKESMOD_PLUGIN_EXPORT void deleteMe() {
  if (!pluginInstance) return;
  std::shared_ptr<spindrel> taken = std::move(pluginInstance);
  taken.reset();
}

BAKKESMOD_PLUGIN_EXPORT extern const BakkesMod::Plugin::PluginInfo exports;
const BakkesMod::Plugin::PluginInfo exports{
    BAKKESMOD_PLUGIN_API_VERSION, __FILE__,   kPluginClassName, kPluginDisplayName, kPluginVersion,
    PLUGINTYPE_FREEPLAY,          &getPlugin, &deleteMe};

}  // extern "C"

void spindrel::onLoad() {
  for (const SettingsVariable& v : kSettingsVariables) {
    cvarManager->registerCvar(v.name, v.defaultValue, v.description, true, v.hasMin, v.min, v.hasMax, v.max, true);
  }
  gameWrapper->RegisterDrawable([this](CanvasWrapper canvas) { onDraw(canvas); });
  sharedCvarManager = cvarManager;
  logLine(">>>>>>>>>>>>>>>> QDR Plugin 2.0 loaded!");
}

void spindrel::onUnload() { logLine(">>>>>>>>>>>>>>>> QDR Plugin 2.0 unloaded!"); }

std::string SettingsWindowBase::GetPluginName() { return kPluginClassName; }

void SettingsWindowBase::SetImGuiContext(uintptr_t ctx) {
  ImGui::SetCurrentContext(reinterpret_cast<ImGuiContext*>(ctx));
}
