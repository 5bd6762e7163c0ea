// The plugin bases and descriptor through which the host finds and drives a plugin module.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cvar_manager_wrapper.h"
#include "game_wrapper.h"
#include "host_api.h"

struct ImGuiContext;

// Interface version this host surface speaks; a module with another is refused.
inline constexpr int kHostInterfaceVersion = 95;
// Plugin type of an ordinary plugin.
inline constexpr int kPluginTypeFreeplay = 1;

// The record a module exports under the name `exports`; field order is the binary contract.
struct PluginDescriptor {
  std::int32_t apiBuildVersion;    // host interface version
  const char* fileName;            // main source path of the plugin, fixed at build time
  const char* className;
  const char* pluginName;          // display name
  const char* pluginVersion;
  std::int32_t pluginType;
  std::uintptr_t (*getPlugin)();   // address of the module's shared reference to its plugin object
  void (*deleteMe)();
};

namespace BakkesMod::Plugin {

// Base of every plugin object, at its very start. The host fills both references before
// onLoad. No virtual destructor: plugins are destroyed through their full type.
class PLUGIN_EXPORT BakkesModPlugin {
 public:
  std::shared_ptr<CVarManagerWrapper> cvarManager;
  std::shared_ptr<GameWrapper> gameWrapper;

  virtual void onLoad() {}
  virtual void onUnload() {}
};

// A plugin's page in the host's settings window.
class PLUGIN_EXPORT PluginSettingsWindow {
 public:
  virtual ~PluginSettingsWindow() = default;
  virtual void DrawSettings() = 0;
  virtual std::string GetPanelName() = 0;
  // The host's Dear ImGui context, to be made current in the module before DrawSettings.
  virtual void SetUiContext(ImGuiContext* context) = 0;
};

}  // namespace BakkesMod::Plugin
