// The plugin's settings page, drawn in the plugin host process and painted here as a PNG.
#pragma once

#include <string>

#include "sandbox/core/result.h"
#include "sandbox/process/plugin_process.h"

namespace sandbox {

// Draws the page with the plugin's current console values over two frames (the first lays the
// windows out, the second shows them as a player sees them) and paints the second into a PNG of
// SettingsWindow::kWidth x kHeight pixels with the settings window's rasteriser (imgui_rasterizer.h).
// Fails with BadInput when the module has no settings page, or with the line of a hook that failed.
Result<std::string> settingsPagePng(PluginProcess& plugin);

}  // namespace sandbox
