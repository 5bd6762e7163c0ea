/*
 * Reads the depths of Dear ImGui's stacks and closes whatever a frame left open, across releases
 * whose internal members differ in name and place. The four templates test with
 * requires-expressions which member the given context type has and read that one; the public
 * wrappers instantiate them for this build's ImGuiContext. recoverUnbalancedFrame picks at compile
 * time between the library's own recovery and unwindFrameByHand, which closes the current window's
 * open stacks and then the window itself, repeating until only the bottom window is left. Each
 * repair appends one message to the caller's vector.
 */
#include "sandbox/ui/imgui_release.h"

#include <cstdarg>
#include <cstdio>

namespace sandbox {

namespace {

// Releases before 1.81 named the colour and style-variable stacks ColorModifiers and
// StyleModifiers and kept the group and item-flag stacks in each window; whichever member this
// release has is the one read.
template <typename Context>
int colorStack(const Context& g) {
  // In if constexpr on a dependent expression, the discarded branch is never instantiated, so
  // naming a member this release lacks still compiles.
  if constexpr (requires { g.ColorStack; })
    return g.ColorStack.Size;
  else
    return g.ColorModifiers.Size;
}

template <typename Context>
int styleVarStack(const Context& g) {
  if constexpr (requires { g.StyleVarStack; })
    return g.StyleVarStack.Size;
  else
    return g.StyleModifiers.Size;
}

// Older releases keep the stack per window, so the depth is that of the current window, and 0 when
// there is none.
template <typename Context>
int groupStack(const Context& g) {
  if constexpr (requires { g.GroupStack; })
    return g.GroupStack.Size;
  else
    return g.CurrentWindow != nullptr ? g.CurrentWindow->DC.GroupStack.Size : 0;
}

template <typename Context>
int itemFlagsStack(const Context& g) {
  if constexpr (requires { g.ItemFlagsStack; })
    return g.ItemFlagsStack.Size;
  else
    return g.CurrentWindow != nullptr ? g.CurrentWindow->DC.ItemFlagsStack.Size : 0;
}

#if IMGUI_VERSION_NUM >= 18100
// Matches the library's recovery callback: formats one message into a 256-byte buffer, which
// truncates longer ones, and appends it to the vector passed as userData.
void collectMessage(void* userData, const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  static_cast<std::vector<std::string>*>(userData)->emplace_back(buffer);
}
#endif

}  // namespace

int styleColorStackSize(const ImGuiContext& g) { return colorStack(g); }
int styleVarStackSize(const ImGuiContext& g) { return styleVarStack(g); }
int groupStackSize(const ImGuiContext& g) { return groupStack(g); }
int itemFlagsStackSize(const ImGuiContext& g) { return itemFlagsStack(g); }

void unwindFrameByHand(std::vector<std::string>& messages) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  const auto repair = [&](const char* call) { messages.push_back(std::string("Recovered from missing ") + call); };
  // The bottom window is the library's own fallback window, which the frame's end closes.
  while (g.CurrentWindowStack.Size > 1) {
    ImGuiWindow* window = g.CurrentWindow;
    // The menu bar is closed first, as it is the innermost scope opened within a window.
    if (window->DC.MenuBarAppending) {
      repair("EndMenuBar()");
      ImGui::EndMenuBar();
    }
    // The depth is re-read after each EndGroup. In older releases it belongs to the current
    // window.
    while (groupStack(g) > 0) {
      repair("EndGroup()");
      ImGui::EndGroup();
    }
    // Leaves one entry on the ID stack, the one the window starts with.
    while (window->IDStack.Size > 1) {
      repair("PopID()");
      ImGui::PopID();
    }
    while (window->DC.ItemWidthStack.Size > 0) {
      repair("PopItemWidth()");
      ImGui::PopItemWidth();
    }
    // All pushed colours are popped in one call with the current count, and one message is added
    // for them.
    if (colorStack(g) > 0) {
      repair("PopStyleColor()");
      ImGui::PopStyleColor(colorStack(g));
    }
    if (styleVarStack(g) > 0) {
      repair("PopStyleVar()");
      ImGui::PopStyleVar(styleVarStack(g));
    }
    while (g.FontStack.Size > 0) {
      repair("PopFont()");
      ImGui::PopFont();
    }
    // Popup is tested before ChildWindow, so a window flagged as both is closed with EndPopup.
    // Each pass closes one window, so the outer loop ends.
    if (window->Flags & ImGuiWindowFlags_Popup) {
      repair("EndPopup()");
      ImGui::EndPopup();
    } else if (window->Flags & ImGuiWindowFlags_ChildWindow) {
      repair("EndChild()");
      ImGui::EndChild();
    } else {
      repair("End()");
      ImGui::End();
    }
  }
}

void recoverUnbalancedFrame(std::vector<std::string>& messages) {
#if IMGUI_VERSION_NUM >= 18100
  // From release 1.81 (version number 18100) the library's own recovery is used, with
  // collectMessage gathering its messages.
  ImGui::ErrorCheckEndFrameRecover(collectMessage, &messages);
#else
  unwindFrameByHand(messages);
#endif
}

}  // namespace sandbox
