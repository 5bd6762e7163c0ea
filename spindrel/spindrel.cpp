// The plugin shell: module boundary (descriptor, factory, teardown, shared references), the load
// hooks and the settings-window side.
#include "spindrel/spindrel.h"

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "spindrel/plugin_names.h"
#include "spindrel/settings_variables.h"

// The binary layouts the host reads out of this module: the exported descriptor and the plugin
// base at the start of the plugin object (x64 offsets in bytes).
static_assert(sizeof(void*) == 8, "the host loads 64-bit modules only");

using BakkesMod::Plugin::BakkesModPlugin;
using BakkesMod::Plugin::PluginInfo;

static_assert(offsetof(PluginInfo, apiBuildVersion) == 0);
static_assert(offsetof(PluginInfo, fileName) == 8);
static_assert(offsetof(PluginInfo, className) == 16);
static_assert(offsetof(PluginInfo, pluginName) == 24);
static_assert(offsetof(PluginInfo, pluginVersion) == 32);
static_assert(offsetof(PluginInfo, pluginType) == 40);
static_assert(offsetof(PluginInfo, initializeFunc) == 48);
static_assert(offsetof(PluginInfo, delFunc) == 56);
static_assert(sizeof(PluginInfo) == 64);

// The base has a virtual table, so offsetof on it is only conditionally supported; every compiler
// the module is built with (GCC, Clang, MSVC) gives the plain member offset.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#endif
static_assert(offsetof(BakkesModPlugin, cvarManager) == 8);
static_assert(offsetof(BakkesModPlugin, gameWrapper) == 24);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
static_assert(sizeof(BakkesModPlugin) == 40);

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
