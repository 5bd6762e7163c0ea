// The sandbox's settings window: context, font atlas, frames, mouse input and what a frame drew.
#include "sandbox/ui/settings_window.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "sandbox/core/plugin_call.h"
#include "sandbox/ui/imgui_release.h"

namespace sandbox {

namespace {

constexpr ImGuiWindowFlags kPageWindowFlags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                              ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
constexpr float kFrameSeconds = 1.0f / 60.0f;
// The index of the Enter key in ImGui's key-down table (the sandbox's own key numbering).
constexpr int kEnterKey = 13;

// The offered-colour window: the library's smallest window size, in the display's bottom-right
// corner, below the page's boxes; the swatch fills its top-left corner.
constexpr float kOfferWindowSize = 32.0f;
constexpr float kOfferSwatchSize = 19.0f;

}  // namespace

SettingsWindow::SettingsWindow(BakkesMod::Plugin::PluginSettingsWindow& page)
    : page_(page), mouse_{-FLT_MAX, -FLT_MAX} {
  if (auto named = callPlugin("", "GetPluginName", [&] { pluginName_ = page.GetPluginName(); }); !named) {
    pluginFault_ = named.failure();
    pluginName_ = "plugin page";  // a window needs a name
  }
  context_ = ImGui::CreateContext();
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
  io.Fonts->GetTexDataAsRGBA32(&pixels, &fontTexture_.width, &fontTexture_.height);
  fontTexture_.pixels = pixels;
  io.Fonts->SetTexID(&fontTexture_);
}

SettingsWindow::~SettingsWindow() { ImGui::DestroyContext(context_); }

void SettingsWindow::makeCurrent() const { ImGui::SetCurrentContext(context_); }

void SettingsWindow::moveMouse(ScreenPoint at) { mouse_ = at; }
void SettingsWindow::setMouseDown(bool down) { mouseDown_ = down; }
void SettingsWindow::setCtrlDown(bool down) { ctrlDown_ = down; }

void SettingsWindow::typeAndEnter(std::string_view text) {
  makeCurrent();
  ImGui::GetIO().AddInputCharactersUTF8(std::string(text).c_str());
  runFrame();
  enterDown_ = true;
  runFrame();
  enterDown_ = false;
  runFrame();
}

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
  io.MousePos = ImVec2(mouse_.x, mouse_.y);
  io.MouseDown[0] = mouseDown_;
  io.KeyCtrl = ctrlDown_;
  io.KeysDown[kEnterKey] = enterDown_;
  ImGui::NewFrame();

  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
  ImGui::Begin(pluginName_.c_str(), nullptr, kPageWindowFlags);
  before_ = depthsNow();
  if (!pluginFault_) {
    if (auto set = callPlugin("", "SetImGuiContext",
                              [&] { page_.SetImGuiContext(reinterpret_cast<std::uintptr_t>(context_)); });
        !set)
      pluginFault_ = set.failure();
    else if (auto drawn = callPlugin("", "RenderSettings", [&] { page_.RenderSettings(); }); !drawn)
      pluginFault_ = drawn.failure();
  }
  makeCurrent();
  after_ = depthsNow();
  recovered_.clear();
  if (after_ == before_) {
    ImGui::End();
  } else {
    // Unwinds whatever the page left open, the page's window included.
    ++unbalancedFrames_;
    recoverUnbalancedFrame(recovered_);
  }

  drawOfferedColor();
  ImGui::Render();
  drawnText_ = readDrawnText(*ImGui::GetDrawData(), *io.Fonts->Fonts[0]);
}

void SettingsWindow::click(ScreenPoint at) {
  moveMouse(at);
  setMouseDown(false);
  runFrame();
  setMouseDown(true);
  runFrame();
  setMouseDown(false);
  runFrame();
}

void SettingsWindow::drag(ScreenPoint from, ScreenPoint to, int steps) {
  moveMouse(from);
  setMouseDown(false);
  runFrame();
  setMouseDown(true);
  runFrame();
  for (int i = 1; i <= steps; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(steps);
    moveMouse({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    runFrame();
  }
  // Drop targets drawn before the source see the drag only from the frame after it began.
  runFrame();
  setMouseDown(false);
  runFrame();
}

void SettingsWindow::offerColor(std::optional<std::array<float, 4>> rgba) { offered_ = rgba; }

ScreenPoint SettingsWindow::offeredColorSwatch() const {
  return {kWidth - kOfferWindowSize + kOfferSwatchSize / 2, kHeight - kOfferWindowSize + kOfferSwatchSize / 2};
}

void SettingsWindow::drawOfferedColor() {
  if (!offered_) return;
  const auto& c = *offered_;
  ImGui::SetNextWindowPos(ImVec2(kWidth - kOfferWindowSize, kHeight - kOfferWindowSize));
  ImGui::SetNextWindowSize(ImVec2(kOfferWindowSize, kOfferWindowSize));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::Begin("##offered colour", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
  ImGui::ColorButton("##offered", ImVec4(c[0], c[1], c[2], c[3]), ImGuiColorEditFlags_AlphaPreview,
                     ImVec2(kOfferSwatchSize, kOfferSwatchSize));
  ImGui::End();
  ImGui::PopStyleVar();
}

const DrawnText* SettingsWindow::findText(std::string_view text, std::string_view window) const {
  for (const DrawnText& t : drawnText_)
    if (t.text == text && (window.empty() || t.window == window)) return &t;
  return nullptr;
}

std::string SettingsWindow::childWindowName(unsigned id) const {
  // By parent and id rather than by name: releases name child windows differently.
  for (const ImGuiWindow* window : context_->Windows) {
    const ImGuiWindow* parent = window->ParentWindow;
    if ((window->Flags & ImGuiWindowFlags_ChildWindow) && window->ChildId == id && parent != nullptr &&
        pluginName_ == parent->Name)
      return window->Name;
  }
  return {};
}

std::optional<ScreenRect> SettingsWindow::windowRect(std::string_view name) const {
  for (const ImGuiWindow* window : context_->Windows) {
    if (name != window->Name) continue;
    if (!window->Active || window->Hidden) return std::nullopt;  // not drawn in the last frame
    return ScreenRect{window->Pos.x, window->Pos.y, window->Size.x, window->Size.y};
  }
  return std::nullopt;
}

std::string SettingsWindow::openPopup() const {
  const auto& popups = context_->OpenPopupStack;
  if (popups.Size == 0 || popups.back().Window == nullptr) return {};
  return popups.back().Window->Name;
}

std::optional<std::array<float, 4>> SettingsWindow::draggedColor() const {
  const ImGuiContext& g = *context_;
  if (!g.DragDropActive || !g.DragDropPayload.IsDataType(IMGUI_PAYLOAD_TYPE_COLOR_4F) ||
      g.DragDropPayload.DataSize != static_cast<int>(4 * sizeof(float)))
    return std::nullopt;
  std::array<float, 4> out{};
  std::memcpy(out.data(), g.DragDropPayload.Data, sizeof(float) * 4);
  return out;
}

const ImDrawData& SettingsWindow::drawData() const {
  makeCurrent();
  return *ImGui::GetDrawData();
}

}  // namespace sandbox
