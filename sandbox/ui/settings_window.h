// The sandbox's settings window: a Dear ImGui context of the host's own in which a plugin draws its settings page.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bakkesmod/plugin/PluginSettingsWindow.h"
#include "sandbox/core/result.h"
#include "sandbox/ui/imgui_rasterizer.h"  // RgbaTexture

struct ImGuiContext;
struct ImDrawData;

namespace sandbox {

// The display behind the page's window, which is slightly translucent (channels 0-1).
inline constexpr float kPageBackground[3] = {0.10f, 0.10f, 0.11f};

// A point on the display, in pixels: x right, y down, (0, 0) at the top-left corner of the display,
// where the page's window also starts.
struct ScreenPoint {
  float x = 0.0f;
  float y = 0.0f;
};

// Depths of ImGui's stacks at one moment of a frame; a page must leave every one as it found it.
struct UiStackDepths {
  int windows = 0;  // windows begun and not yet ended, the host's window included
  int styleColors = 0;
  int styleVars = 0;
  int fonts = 0;
  int groups = 0;
  int popups = 0;  // BeginPopup levels
  int itemFlags = 0;
  int ids = 0;         // ID stack of the current window
  int itemWidths = 0;  // item-width stack of the current window
  int clipRects = 0;   // clip-rectangle stack of the current window's draw list
  std::string currentWindow;
  bool operator==(const UiStackDepths&) const = default;
};

// Owns one ImGui context (this sandbox's own copy of the library), its font atlas and one top-level
// window of kWidth x kHeight pixels at the display's top-left corner, named after the page's
// GetPluginName, in which each frame calls SetImGuiContext and RenderSettings as a host does.
class SettingsWindow {
 public:
  static constexpr int kWidth = 720;
  static constexpr int kHeight = 300;

  explicit SettingsWindow(BakkesMod::Plugin::PluginSettingsWindow& page);
  ~SettingsWindow();
  SettingsWindow(const SettingsWindow&) = delete;
  SettingsWindow& operator=(const SettingsWindow&) = delete;

  // Mouse state for the frames that follow (button 0 only). The mouse starts off the display.
  void moveMouse(ScreenPoint at);
  void setMouseDown(bool down);
  // Ctrl key state for the frames that follow (a Ctrl-click turns a slider into a text field).
  void setCtrlDown(bool down);
  // Enter key state for the frames that follow.
  void setEnterDown(bool down) { enterDown_ = down; }
  // One frame: new frame, the page's window, SetImGuiContext and RenderSettings, end of window, render.
  // A page that leaves a stack unbalanced is repaired afterwards (see recoveredErrors()).
  void runFrame();
  // --- what the last frame did
  // Stack depths right before SetImGuiContext and right after RenderSettings returned.
  const UiStackDepths& depthsBeforePage() const { return before_; }
  const UiStackDepths& depthsAfterPage() const { return after_; }
  // Messages of the stack repairs after the page's last pass; empty when it was balanced.
  const std::vector<std::string>& recoveredErrors() const { return recovered_; }
  // Frames so far after which a stack had to be repaired.
  int unbalancedFrames() const { return unbalancedFrames_; }
  // The first exception out of the page's hooks (GetPluginName, SetImGuiContext, RenderSettings),
  // as one line naming the hook; the page is not called again after it.
  const std::optional<Failure>& pluginFault() const { return pluginFault_; }

  ImGuiContext* context() const { return context_; }
  const std::string& pluginName() const { return pluginName_; }
  const ImDrawData& drawData() const;
  // Drawn after the page's window in every frame, before the frame is rendered (a test's own windows).
  void setAfterPage(std::function<void()> draw) { afterPage_ = std::move(draw); }

 private:
  void makeCurrent() const;
  UiStackDepths depthsNow() const;

  BakkesMod::Plugin::PluginSettingsWindow& page_;
  ImGuiContext* context_ = nullptr;
  RgbaTexture fontTexture_;
  std::string pluginName_;
  ScreenPoint mouse_;
  bool mouseDown_ = false;
  bool ctrlDown_ = false;
  bool enterDown_ = false;
  std::function<void()> afterPage_;
  UiStackDepths before_;
  UiStackDepths after_;
  std::vector<std::string> recovered_;
  int unbalancedFrames_ = 0;
  std::optional<Failure> pluginFault_;
};

}  // namespace sandbox
