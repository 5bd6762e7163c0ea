/*
 * Renders the plugin's settings page to a PNG. It asks the plugin host for two frames with the
 * mouse away and keeps the font atlas from whichever frame carried one. It then paints the last
 * frame onto a fixed-size image and encodes it.
 */
#include "sandbox/process/settings_page.h"

#include <optional>

#include "sandbox/core/shown_text.h"
#include "sandbox/ui/imgui_rasterizer.h"
#include "sandbox/ui/settings_window.h"

namespace sandbox {

Result<std::string> settingsPagePng(PluginProcess& plugin) {
  if (!plugin.hasSettingsPage())
    return Failure::badInput("the plugin '" + printableText(plugin.descriptor().className) + "' has no settings page");
  std::optional<PageAtlas> atlas;
  const PageInput still;  // the mouse off the page, nothing held
  Result<PageFrame> frame = Failure::badInput("no frame drawn");
  // Only the second frame is painted; the loop still keeps an atlas from either frame.
  for (int i = 0; i < 2; ++i) {
    frame = plugin.drawSettings(still);
    if (!frame) return frame.failure();
    // A frame without an atlas leaves the one kept from the earlier frame in place.
    if (frame->atlas) atlas = std::move(frame->atlas);
  }
  if (!atlas) return Failure::badInput(plugin.shownPath() + ": the settings page came without its font atlas");
  UiImage image(SettingsWindow::kWidth, SettingsWindow::kHeight, kPageBackground);
  image.paint(*frame, *atlas);
  auto png = image.png();
  if (!png) return Failure::environment("the settings page: cannot encode PNG (out of memory)");
  return std::move(*png);
}

}  // namespace sandbox
