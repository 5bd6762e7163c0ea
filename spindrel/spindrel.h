// The plugin shell: the plugin object, its settings-window side, the module-wide shared references
// and the console log line.
#pragma once

#include <version>
// The standard library's formatting where it has it (MSVC's C++20 does), so that a build for the
// game needs nothing beyond the compiler; {fmt}, which it was taken from, elsewhere (g++ 12).
#if defined(__cpp_lib_format)
#include <format>
#include <string_view>
#else
#include <fmt/format.h>
#endif

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "bakkesmod/plugin/PluginSettingsWindow.h"
#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "bakkesmod/wrappers/canvaswrapper.h"
#include "bakkesmod/wrappers/cvarmanagerwrapper.h"

// The plugin's side of the host's settings-window interface: page name and ImGui context.
class SettingsWindowBase : public BakkesMod::Plugin::PluginSettingsWindow {
 public:
  // Always "spindrel", the class name of the module's descriptor; needs no ImGui context.
  std::string GetPluginName() override;
  // Makes the host's ImGui context (its address) current for every ImGui call of this module.
  void SetImGuiContext(uintptr_t ctx) override;
};

// The plugin object: the host's plugin base first, then the settings-window side.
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

// The module's two module-wide shared references (defined in spindrel.cpp, in this order).
// pluginInstance owns the one plugin object; sharedCvarManager is a second reference to the host's
// cvar manager so that any code of the module can log. Module teardown releases sharedCvarManager
// first and pluginInstance second.
extern std::shared_ptr<spindrel> pluginInstance;
extern std::shared_ptr<CVarManagerWrapper> sharedCvarManager;

// Formats `format` with `args` ("{}" fields, "{{" and "}}" for braces) and writes exactly that text as
// one console line through sharedCvarManager: no prefix, time stamp, level or line end. Usable once
// onLoad has filled sharedCvarManager.
#if defined(__cpp_lib_format) && __cpp_lib_format >= 202207L
// std::format_string is named from 202207L on (Visual Studio 17.5): the format is checked at compile time.
template <typename... Args>
void logLine(std::format_string<Args...> format, Args&&... args) {
  sharedCvarManager->log(std::format(format, std::forward<Args>(args)...));
}
#elif defined(__cpp_lib_format)
// Older <format> (202110L in Visual Studio 17.2 to 17.4) has no std::format_string to take the format
// by; vformat checks it when it runs. Every format here is a literal that the other two paths check
// at compile time, so this one never meets a bad format. Arguments go by lvalue, which each
// release's make_format_args accepts.
template <typename... Args>
void logLine(std::string_view format, const Args&... args) {
  sharedCvarManager->log(std::vformat(format, std::make_format_args(args...)));
}
#else
template <typename... Args>
void logLine(fmt::format_string<Args...> format, Args&&... args) {
  sharedCvarManager->log(fmt::format(format, std::forward<Args>(args)...));
}
#endif
