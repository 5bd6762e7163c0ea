// The descriptor and plugin base through which the host finds and drives a plugin module.
#pragma once

#include <cstdint>
#include <memory>

#include "bakkesmod/plugin/bakkesmodsdk.h"
#include "bakkesmod/wrappers/GameWrapper.h"
#include "bakkesmod/wrappers/cvarmanagerwrapper.h"

namespace BakkesMod::Plugin {

// The factory returns the address of the module's shared reference to its plugin object.
typedef uintptr_t (*GetPluginFunc)();
typedef void (*deleteFunc)();

// The record a module exports under the name `exports`; field order is the binary contract.
struct PluginInfo {
  short apiBuildVersion;  // BAKKESMOD_PLUGIN_API_VERSION the module was built for
  const char* fileName;   // main source path of the plugin, fixed at build time
  const char* className;
  const char* pluginName;  // display name
  const char* pluginVersion;
  const unsigned long pluginType;  // PLUGINTYPE flags
  GetPluginFunc initializeFunc;
  deleteFunc delFunc;
};

// Base of every plugin object, at its very start. The host fills both references before onLoad.
// No virtual destructor: plugins are destroyed through their full type.
class BAKKESMOD_PLUGIN_EXPORT BakkesModPlugin {
 public:
  std::shared_ptr<CVarManagerWrapper> cvarManager;
  std::shared_ptr<GameWrapper> gameWrapper;

  virtual void onLoad() {}
  virtual void onUnload() {}
};

}  // namespace BakkesMod::Plugin
