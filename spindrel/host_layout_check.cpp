// Compile-time checks of the binary layouts the host reads out of this module: the exported
// descriptor and the plugin base at the start of the plugin object (x64 offsets in bytes).
#include <cstddef>

#include "bakkesmod/plugin/bakkesmodplugin.h"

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

// The overlay reads the lateral and vertical input by name; they are the second and third floats.
static_assert(offsetof(ControllerInput, Steer) == 4 && offsetof(ControllerInput, Pitch) == 8);
