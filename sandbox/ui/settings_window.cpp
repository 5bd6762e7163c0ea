// The sandbox's settings window: context, font atlas, frames, mouse input and what a frame drew.
#include "sandbox/ui/settings_window.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>

#include "sandbox/core/plugin_call.h"
#include "sandbox/ui/imgui_release.h"

namespace sandbox {

namespace {

// The page's window is fixed in place and size, and leaves no saved settings.
constexpr ImGuiWindowFlags kPageWindowFlags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                              ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
constexpr float kFrameSeconds = 1.0f / 60.0f;
// The index of the Enter key in ImGui's key-down table (the sandbox's own key numbering).
constexpr int kEnterKey = 13;

}  // namespace

// An exception from GetPluginName is kept as pluginFault_. runFrame then never calls the page, and
// the window still gets a fallback name. The mouse starts at -FLT_MAX, off the display.
SettingsWindow::SettingsWindow(BakkesMod::Plugin::PluginSettingsWindow& page)
    : page_(page), mouse_{-FLT_MAX, -FLT_MAX} {
  if (auto named = callPlugin("", "GetPluginName", [&] { pluginName_ = page.GetPluginName(); }); !named) {
    pluginFault_ = named.failure();
    pluginName_ = "plugin page";  // a window needs a name
  }
  context_ = ImGui::CreateContext();
  // Made current before GetIO, which works on the current context.
  makeCurrent();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // no settings file, no log file
  io.LogFilename = nullptr;
  io.DisplaySize = ImVec2(kWidth, kHeight);
  io.DeltaTime = kFrameSeconds;
  io.KeyMap[ImGuiKey_Enter] = kEnterKey;
  ImGui::StyleColorsDark();
  io.Fonts->AddFontDefault();
  unsigned char* pixels = nullptr;
  // The atlas owns the pixels, and fontTexture_ only points to them. The ID is this member's
  // address, which UiImage::paint casts back to an RgbaTexture. Because the class cannot be
  // copied, that address stays valid for the context's lifetime.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &fontTexture_.width, &fontTexture_.height);
  fontTexture_.pixels = pixels;
  io.Fonts->SetTexID(&fontTexture_);
}

SettingsWindow::~SettingsWindow() { ImGui::DestroyContext(context_); }

void SettingsWindow::makeCurrent() const { ImGui::SetCurrentContext(context_); }

void SettingsWindow::moveMouse(ScreenPoint at) { mouse_ = at; }
void SettingsWindow::setMouseDown(bool down) { mouseDown_ = down; }
void SettingsWindow::setCtrlDown(bool down) { ctrlDown_ = down; }

UiStackDepths SettingsWindow::depthsNow() const {
  const ImGuiContext& g = *context_;
  UiStackDepths d;
  d.windows = g.CurrentWindowStack.Size;
  d.styleColors = styleColorStackSize(g);
  d.styleVars = styleVarStackSize(g);
  d.fonts = g.FontStack.Size;
  d.groups = groupStackSize(g);
  d.popups = g.BeginPopupStack.Size;
  d.itemFlags = itemFlagsStackSize(g);
  if (const ImGuiWindow* window = g.CurrentWindow) {
    d.ids = window->IDStack.Size;
    d.itemWidths = window->DC.ItemWidthStack.Size;
    d.clipRects = window->DrawList->_ClipRectStack.Size;
    d.currentWindow = window->Name;
  }
  return d;
}

void SettingsWindow::runFrame() {
  makeCurrent();
  ImGuiIO& io = ImGui::GetIO();
  // The stored input goes into IO before NewFrame, which reads it for this frame.
  io.MousePos = ImVec2(mouse_.x, mouse_.y);
  io.MouseDown[0] = mouseDown_;
  io.KeyCtrl = ctrlDown_;
  io.KeysDown[kEnterKey] = enterDown_;
  ImGui::NewFrame();

  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
  ImGui::Begin(pluginName_.c_str(), nullptr, kPageWindowFlags);
  // Taken after Begin, so the host's window is counted in both snapshots.
  before_ = depthsNow();
  if (!pluginFault_) {
    if (auto set = callPlugin("", "SetImGuiContext",
                              [&] { page_.SetImGuiContext(reinterpret_cast<std::uintptr_t>(context_)); });
        !set)
      pluginFault_ = set.failure();
    else if (auto drawn = callPlugin("", "RenderSettings", [&] { page_.RenderSettings(); }); !drawn)
      pluginFault_ = drawn.failure();
  }
  // Made current again, as the page may have set another context during its calls.
  makeCurrent();
  after_ = depthsNow();
  recovered_.clear();
  // Every depth and the current window's name must match. Otherwise recovery also ends the host's
  // window in place of End.
  if (after_ == before_) {
    ImGui::End();
  } else {
    // Unwinds whatever the page left open, the page's window included.
    ++unbalancedFrames_;
    recoverUnbalancedFrame(recovered_);
  }

  // The test's windows are drawn after the page's window is closed and before Render, so they
  // appear in this frame's draw data.
  if (afterPage_) afterPage_();
  ImGui::Render();
}

const ImDrawData& SettingsWindow::drawData() const {
  // Made current because GetDrawData reads the current context. The data is that of the last
  // Render in runFrame.
  makeCurrent();
  return *ImGui::GetDrawData();
}

}  // namespace sandbox
