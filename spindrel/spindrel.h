// The plugin object: the host's plugin base first, then the settings-window side.
#pragma once

#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "bakkesmod/wrappers/canvaswrapper.h"
#include "settings_window_base.h"

// Holds no state beyond the plugin base's two host references (cvar manager, game): every
// setting lives in a host console variable and every frame is computed afresh.
class spindrel : public BakkesMod::Plugin::BakkesModPlugin, public SettingsWindowBase {
 public:
  // Registers the console variables and the drawable, fills sharedCvarManager, logs the load line.
  void onLoad() override;
  // Logs the unload line; nothing else changes.
  void onUnload() override;
  // The per-frame overlay; the drawable that onLoad registers calls it with each frame's canvas.
  void onDraw(CanvasWrapper canvas);
  // One pass of the settings panel into the host's current ImGui context.
  void RenderSettings() override;
};
