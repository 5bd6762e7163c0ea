// What differs between the Dear ImGui releases the settings window is built with (Debian's 1.86,
// the host's 1.75): stack depths and recovery from an unbalanced page.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

namespace sandbox {

// Depths of the stacks a page may push, as this release keeps them: some live in the context,
// others (in older releases) in the current window.
int styleColorStackSize(const ImGuiContext& g);
int styleVarStackSize(const ImGuiContext& g);
int groupStackSize(const ImGuiContext& g);
int itemFlagsStackSize(const ImGuiContext& g);

// Ends whatever the current frame left open above the library's fallback window (child windows,
// popups, windows, groups, IDs, pushed colours, style variables, fonts, item flags and widths),
// appending one line per repair to `messages`.
// Uses the library's own recovery where the release has one (1.81 on), else unwindFrameByHand.
void recoverUnbalancedFrame(std::vector<std::string>& messages);
// The same by hand, from the public calls every release has. Item flags are not unwound: only the
// library's internal calls push them.
void unwindFrameByHand(std::vector<std::string>& messages);

}  // namespace sandbox
