// The settings window as the panel tests drive it: clicks, drags, typing, a colour offered for
// dragging onto the page, and what the last frame drew, read back from its glyphs and its windows.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sandbox/ui/settings_window.h"
#include "tests/support/drawn_text.h"

namespace test_support {

using sandbox::ScreenPoint;

// A rectangle on the display, in pixels, as ScreenPoint measures.
struct ScreenRect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  ScreenPoint centre() const { return {x + width / 2, y + height / 2}; }
};

class PageDriver : public sandbox::SettingsWindow {
 public:
  explicit PageDriver(BakkesMod::Plugin::PluginSettingsWindow& page) : SettingsWindow(page) {
    setAfterPage([this] { drawOfferedColor(); });
  }

  // Hover, press, release at `at`: three frames.
  void click(ScreenPoint at) {
    moveMouse(at);
    setMouseDown(false);
    runFrame();
    setMouseDown(true);
    runFrame();
    setMouseDown(false);
    runFrame();
  }

  // Hover and press at `from`, move to `to` in `steps` frames, one more frame there, release:
  // steps + 4 frames. Pressed widgets follow the mouse; a drag source is dropped at `to`.
  void drag(ScreenPoint from, ScreenPoint to, int steps = 4) {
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

  // Types `text` into the focused text field in one frame, then presses and releases Enter: three frames.
  void typeAndEnter(std::string_view text) {
    ImGui::SetCurrentContext(context());
    ImGui::GetIO().AddInputCharactersUTF8(std::string(text).c_str());
    runFrame();
    setEnterDown(true);
    runFrame();
    setEnterDown(false);
    runFrame();
  }

  // Shows a swatch of `rgba` (channels 0-1) in a small window at the display's bottom right corner,
  // from which ImGui's colour drag and drop carries that exact colour; nullopt removes it.
  void offerColor(std::optional<std::array<float, 4>> rgba) { offered_ = rgba; }
  ScreenPoint offeredColorSwatch() const {
    return {kWidth - kOfferWindow + kOfferSwatch / 2, kHeight - kOfferWindow + kOfferSwatch / 2};
  }

  // The texts the last frame drew, in draw order.
  const std::vector<DrawnText>& drawnText() const {
    if (context()->FrameCount != textFrame_) {
      text_.clear();
      if (context()->FrameCount > 0) text_ = readDrawnText(drawData(), *context()->IO.Fonts->Fonts[0]);
      textFrame_ = context()->FrameCount;
    }
    return text_;
  }
  // The first text equal to `text`, drawn in `window` when one is named; null when there is none.
  const DrawnText* findText(std::string_view text, std::string_view window = {}) const {
    for (const DrawnText& t : drawnText())
      if (t.text == text && (window.empty() || t.window == window)) return &t;
    return nullptr;
  }

  // Name of the page's child window with id `id` (as passed to BeginChild); empty if there is none.
  // Found by parent and id rather than by name: releases name child windows differently.
  std::string childWindowName(unsigned id) const {
    for (const ImGuiWindow* window : context()->Windows) {
      const ImGuiWindow* parent = window->ParentWindow;
      if ((window->Flags & ImGuiWindowFlags_ChildWindow) && window->ChildId == id && parent != nullptr &&
          pluginName() == parent->Name)
        return window->Name;
    }
    return {};
  }
  // Rectangle of the window named `name` if it was drawn in the last frame.
  std::optional<ScreenRect> windowRect(std::string_view name) const {
    for (const ImGuiWindow* window : context()->Windows) {
      if (name != window->Name) continue;
      if (!window->Active || window->Hidden) return std::nullopt;
      return ScreenRect{window->Pos.x, window->Pos.y, window->Size.x, window->Size.y};
    }
    return std::nullopt;
  }
  // Name of the innermost open popup window, or empty.
  std::string openPopup() const {
    const auto& popups = context()->OpenPopupStack;
    if (popups.Size == 0 || popups.back().Window == nullptr) return {};
    return popups.back().Window->Name;
  }
  // The colour a drag in progress carries (ImGui's RGBA colour payload), channels 0-1.
  std::optional<std::array<float, 4>> draggedColor() const {
    const ImGuiContext& g = *context();
    if (!g.DragDropActive || !g.DragDropPayload.IsDataType(IMGUI_PAYLOAD_TYPE_COLOR_4F) ||
        g.DragDropPayload.DataSize != static_cast<int>(4 * sizeof(float)))
      return std::nullopt;
    std::array<float, 4> out{};
    std::memcpy(out.data(), g.DragDropPayload.Data, sizeof(float) * 4);
    return out;
  }

 private:
  // The library's smallest window, in the display's bottom-right corner below the page's boxes; the
  // swatch fills its top-left corner.
  static constexpr float kOfferWindow = 32.0f;
  static constexpr float kOfferSwatch = 19.0f;

  void drawOfferedColor() {
    if (!offered_) return;
    const auto& c = *offered_;
    ImGui::SetNextWindowPos(ImVec2(kWidth - kOfferWindow, kHeight - kOfferWindow));
    ImGui::SetNextWindowSize(ImVec2(kOfferWindow, kOfferWindow));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("##offered colour", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    ImGui::ColorButton("##offered", ImVec4(c[0], c[1], c[2], c[3]), ImGuiColorEditFlags_AlphaPreview,
                       ImVec2(kOfferSwatch, kOfferSwatch));
    ImGui::End();
    ImGui::PopStyleVar();
  }

  std::optional<std::array<float, 4>> offered_;
  mutable std::vector<DrawnText> text_;
  mutable int textFrame_ = -1;
};

}  // namespace test_support
