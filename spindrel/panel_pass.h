// One pass of the settings panel: binds console variables to ImGui widgets and writes back only what the player
// changed.
#pragma once

#include <vector>

#include "bakkesmod/wrappers/cvarmanagerwrapper.h"
#include "bakkesmod/wrappers/cvarwrapper.h"
#include "spindrel/settings_variables.h"

// Each binding looks its variable up by name through the cvar manager it was given, reads it, draws
// its widget at the current cursor position of the current ImGui window, and writes the working
// value back only when the widget reports a change in this pass. Every handle it takes stays alive
// until the pass object is destroyed, which is the end of the pass.
class PanelPass {
 public:
  explicit PanelPass(CVarManagerWrapper& cvarManager);
  PanelPass(const PanelPass&) = delete;
  PanelPass& operator=(const PanelPass&) = delete;

  // Check box for a switch variable; writes the int 1 when ticked, 0 when unticked.
  void checkbox(const char* label, const char* name);
  // Integer slider over `range` with the library's "%d" format, `itemWidth` pixels wide.
  // A stored value outside the range is shown as stored; only a change by the player is written.
  void sliderInt(const char* label, const char* name, float itemWidth, IntRange range);
  // Colour swatch with its label; clicking it opens the library's picker with an alpha bar.
  // The console holds channels on 0-255, the editor on 0-1: divided by 255 on the way in and
  // multiplied by 255 on the way out, alpha included, nothing rounded or clamped.
  void colorEdit(const char* label, const char* name);

 private:
  CVarWrapper& lookUp(const char* name);

  CVarManagerWrapper& cvarManager_;
  std::vector<CVarWrapper> handles_;
};
