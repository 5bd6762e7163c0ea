// The module's two module-wide shared references (defined in spindrel.cpp, in this order).
//
// pluginInstance owns the one plugin object; sharedCvarManager is a second reference to the host's
// cvar manager so that any code of the module can log. Module teardown releases sharedCvarManager
// first and pluginInstance second.
#pragma once

#include <memory>

#include "bakkesmod/wrappers/cvarmanagerwrapper.h"

class spindrel;

extern std::shared_ptr<spindrel> pluginInstance;
extern std::shared_ptr<CVarManagerWrapper> sharedCvarManager;
